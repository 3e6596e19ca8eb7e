// The user the child runs as on Linux, as program_user_find() found it.
#pragma once

#include <unistd.h>

#include "platform/program.h"

/// The set-user-id programs that map a caller's subordinate ids into a user namespace.
inline constexpr const char* LINUX_NEWUIDMAP = "/usr/bin/newuidmap";
inline constexpr const char* LINUX_NEWGIDMAP = "/usr/bin/newgidmap";

/// Whether the program runs as a subordinate id of a caller who is not root: in a user
/// namespace whose map the caller's newuidmap and newgidmap write.
inline bool linux_child_user_subordinate(const platform::ProgramUser& user) { return user.m_switch && geteuid() != 0; }

/// In the child's own process, before the exec: the user's id, its primary group and no other
/// groups; nothing when the user asks for no switch. Returns 0, or the errno value of the
/// switch that failed. Only async-signal-safe calls: it runs between fork and exec.
int linux_child_user_apply(const platform::ProgramUser& user);
