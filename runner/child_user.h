// The user the child runs as: HOURVANE_USER, a user name or a numeric user id.
//
// Portable code: no operating-system calls here.
#pragma once

#include "platform/program.h"

/// Reads HOURVANE_USER and has the platform find the user the child runs as, into user (unset
/// or empty: the runner's own user). When the platform cannot run the child as that user, one
/// line on standard error says why and the runner ends with a run-time stop of the platform's
/// code (2: no such user, or the superuser), before anything is started.
void child_user_read(platform::ProgramUser& user);
