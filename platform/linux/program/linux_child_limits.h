// The opt-in limits of the child on Linux: made for the box's group where there is one, else
// applied in the child's own process just before it runs the contestant's program.
#pragma once

#include "platform/program.h"

/// Sets the request's limits on the calling process: the size of its files (RLIMIT_FSIZE);
/// where it is not in the box's group, its address space (RLIMIT_AS) and, for a child that runs
/// as a user of its own, that user's processes (RLIMIT_NPROC). Also makes it the first process the kernel
/// ends when the machine runs out of memory, and leaves it no limit that would let it ask for
/// a real-time priority or a nice value below its own (RLIMIT_RTPRIO, RLIMIT_NICE), and small
/// limits of what its user shares with the runner (RLIMIT_SIGPENDING, RLIMIT_MSGQUEUE). Only
/// async-signal-safe calls: it runs between fork and exec, before the switch of user. Returns 0,
/// or the errno value of a limit that could not be set (the program is then not started).
int linux_child_limits_apply(const platform::ProgramRequest& request);

/// Keeps the calling process, and everything it starts, on the one core the limits name
/// (m_core), where they name one: 0, or the errno value of a core it may not run on (the
/// program is then not started). Async-signal-safe; before the filter, which refuses the
/// program a change of its cores.
int linux_child_core_apply(const platform::ProgramLimits& limits);
