// The run report: what became of the child's run, for the judging script, in the file that
// HOURVANE_REPORT names.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/diagnostic.h"
#include "common/short_string.h"
#include "platform/program.h"

/// What the runner knows of the run besides the platform's account of the child's end.
struct RunFacts {
    StringView m_child_path;  ///< as given on the command line
    int32_t m_elapsed_ticks;  ///< the number written to the run log
    bool m_limit_reached;     ///< the elapsed ticks reached the tick limit
    platform::ProgramLimits m_limits;
};

/// Adds the words of a failed start, "cannot start ./x: file not found (2)", to line: the
/// report's message and the line on standard error say the same.
DiagnosticLine& add_start_failure(DiagnosticLine& line, StringView child_path, uint16_t code);

/// Writes the report of the run that ended so when HOURVANE_REPORT is set, replacing the file
/// whole (end must be final: after platform::program_end_leftovers()). A report that cannot be
/// written is a run-time stop with its code; the report then stays as it was.
void run_report_write(const platform::ProgramEnd& end, const RunFacts& facts);
