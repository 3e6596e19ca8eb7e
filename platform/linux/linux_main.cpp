// The process entry on Linux: hands the arguments over and runs the program.
#include <signal.h>

#include "platform/files.h"
#include "platform/linux/linux_end_requests.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_syscalls.h"

int main(int argc, char** argv)
{
    linux_syscalls_start();
    // A write to a closed pipe fails with an error code, as a write does on DOS; it does not
    // end the program. (A child gets every signal at its default again.)
    signal(SIGPIPE, SIG_IGN);
    linux_end_requests_start();
    linux_set_arguments(argc, argv);
    program_entry();
}
