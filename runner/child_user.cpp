// The user the child runs as.
//
// Portable code: no operating-system calls here.
#include "runner/child_user.h"

#include "common/environment.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/platform.h"

namespace {

// The value as the platform takes it, NUL-terminated.
char g_user[256];

}  // namespace

void child_user_read()
{
    String user = environment_value("HOURVANE_USER");
    __builtin_memcpy(g_user, user.data(), user.length());
    g_user[user.length()] = '\0';
    uint16_t code = platform::program_user_set(g_user);
    if (code == 0)
        return;
    if (code == platform::FILE_NOT_FOUND)
        stop_cause().add("HOURVANE_USER names no user: ").add(user.view());
    else if (code == platform::USER_IS_SUPERUSER)
        stop_cause().add("HOURVANE_USER names the superuser, whom the program never runs as: ").add(user.view());
    else
        stop_cause().add("cannot run the program as HOURVANE_USER ").add(user.view()).add(": ").add_code(code);
    stop_here(code == platform::USER_IS_SUPERUSER ? platform::FILE_NOT_FOUND : code);
}
