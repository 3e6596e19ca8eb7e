// The user the child runs as.
//
// Portable code: no operating-system calls here.
#include "runner/child_user.h"

#include "common/environment.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/files.h"
#include "platform/program.h"

void child_user_read(platform::ProgramUser& found)
{
    String user = environment_value("HOURVANE_USER");
    // The value as the platform takes it, NUL-terminated.
    char name[256];
    __builtin_memcpy(name, user.data(), user.length());
    name[user.length()] = '\0';
    uint16_t code = platform::program_user_find(name, found);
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
