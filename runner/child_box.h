// What the child's box holds beyond its processes: HOURVANE_TMP, HOURVANE_NETWORK,
// HOURVANE_HIDE, HOURVANE_SHOW and HOURVANE_REQUIRE_BOX.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

/// Reads the five variables and hands them to the platform for the child's start. False, with
/// the runner's value error line written, for a HOURVANE_TMP that is not a positive decimal
/// number; nothing is handed on then.
bool child_box_read();

/// After a program_execute() that returned platform::BOX_INCOMPLETE: one line on standard
/// error names what the box lacks, and the runner ends with that code as a run-time stop.
[[noreturn]] void child_box_stop();
