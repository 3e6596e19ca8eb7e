// The child's opt-in limits: HOURVANE_MEMORY and HOURVANE_OUTPUT, in KiB, HOURVANE_PROCESSES,
// HOURVANE_CORE, the one core the program runs on, and HOURVANE_CPU_MS and HOURVANE_WALL_MS,
// limits on CPU and wall time in milliseconds.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "platform/program.h"

/// Reads the variables into the run's limits (unset or empty: no limit), and HOURVANE_WALL_MS
/// into wall_ms (0: the whole seconds of the command line alone). A size, count or time that
/// is not a positive decimal number, or a core that is not a decimal number below 1024,
/// writes the line "Error: wrong NAME value: " and the value on standard output and returns
/// false. A size, count or time beyond 32 bits counts as 4294967295.
bool child_limits_read(platform::ProgramLimits& limits, uint32_t& wall_ms);

/// A size or count setting's value: digits only, no sign, no blanks, not 0; beyond 32 bits it
/// counts as 4294967295. False for anything else, and value is then left as it was.
bool positive_decimal(StringView text, uint32_t& value);
