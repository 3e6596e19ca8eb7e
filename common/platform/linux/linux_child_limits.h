// The opt-in limits of the child on Linux: kept by program_limits_set(), applied in the
// child's own process just before it runs the contestant's program.
#pragma once

/// Sets the kept limits (RLIMIT_AS, RLIMIT_FSIZE) on the calling process. Only
/// async-signal-safe calls: it runs between fork and exec.
void linux_child_limits_apply();
