// The user the child runs as on Linux, kept by program_user_set().
#pragma once

/// In the child's own process, before the exec: the kept user's id, its primary group and no
/// other groups; nothing when no user was set. Returns 0, or the errno value of the switch
/// that failed. Only async-signal-safe calls: it runs between fork and exec.
int linux_child_user_apply();

/// True when a user was set for the child: it runs as that user, not as the caller.
bool linux_child_user_switches();
