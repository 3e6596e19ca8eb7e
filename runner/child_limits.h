// The child's opt-in limits: HOURVANE_MEMORY and HOURVANE_OUTPUT, in KiB, and HOURVANE_PROCESSES.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "platform/program.h"

/// Reads the three variables into the run's limits (unset or empty: no limit). A value that is
/// not a positive decimal number writes the line "Error: wrong NAME value: " and the value on
/// standard output and returns false. A value beyond 32 bits counts as 4294967295.
bool child_limits_read(platform::ProgramLimits& limits);

/// A size or count setting's value: digits only, no sign, no blanks, not 0; beyond 32 bits it
/// counts as 4294967295. False for anything else, and value is then left as it was.
bool positive_decimal(StringView text, uint32_t& value);
