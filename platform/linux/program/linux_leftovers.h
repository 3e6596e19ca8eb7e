// What the child left running on Linux when it has no box: its descendants, found through this
// program as their subreaper, ended one signal each.
#pragma once

#include <sys/resource.h>

/// Makes this program the subreaper of everything the next child starts, and opens the list
/// of its children while descriptors are sure to be free. False, with a line on standard error,
/// when the list cannot be read (no /proc): what the child leaves may then outlive the run.
bool linux_leftovers_prepare();

/// Kills every child of this program, and every process that becomes one while they end,
/// with one SIGKILL each, and reaps them all; the resource use of each reaped process is added
/// to *usage (times summed, the largest resident set kept). Returns when no child is left.
/// Async-signal-safe.
void linux_leftovers_end(rusage* usage);

/// Adds the times of one reaped process to *total and keeps the larger resident set.
void linux_add_usage(rusage* total, const rusage& one);
