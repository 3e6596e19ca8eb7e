// The run log "Hourvane.Txt": one line of elapsed ticks appended per run.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

/// Appends the elapsed ticks as a decimal line to the run log in the current directory,
/// creating it when it is missing, while holding the directory's lock. A failure to open,
/// write or close it is a run-time stop with the deferred I/O error code; a write that fails
/// part-way is cut back first, so the log keeps its old bytes.
void run_log_append(int32_t elapsed_ticks);
