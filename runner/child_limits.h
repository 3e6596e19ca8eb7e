// The child's opt-in limits: HOURVANE_MEMORY and HOURVANE_OUTPUT, in KiB, and HOURVANE_PROCESSES.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"

/// The limits asked for; 0 where none was.
struct ChildLimits {
    uint32_t m_memory_kib = 0;
    uint32_t m_output_kib = 0;
    uint32_t m_processes = 0;
};

/// Reads the three variables into limits (unset or empty: no limit) and hands them to the platform
/// for the child's start. A value that is not a positive decimal number writes the line
/// "Error: wrong NAME value: " and the value on standard output and returns false; nothing
/// is handed over then. A value beyond 32 bits counts as 4294967295.
bool child_limits_read(ChildLimits& limits);

/// A size or count setting's value: digits only, no sign, no blanks, not 0; beyond 32 bits it
/// counts as 4294967295. False for anything else, and value is then left as it was.
bool positive_decimal(StringView text, uint32_t& value);
