// The user the child runs as on Linux, as program_user_find() found it.
#pragma once

#include "platform/program.h"

/// In the child's own process, before the exec: the user's id, its primary group and no other
/// groups; nothing when the user asks for no switch. Returns 0, or the errno value of the
/// switch that failed. Only async-signal-safe calls: it runs between fork and exec.
int linux_child_user_apply(const platform::ProgramUser& user);
