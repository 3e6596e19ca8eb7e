// The real system calls of the program run's table.
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

int posix_prctl(int option, unsigned long argument) { return ::prctl(option, argument, 0, 0, 0); }
// The child returns 0 on this stack, as from a fork.
long posix_clone(unsigned long flags, int* pidfd)
{
    return ::syscall(SYS_clone, flags, nullptr, pidfd, nullptr, nullptr);
}

}  // namespace

const LinuxProgramCalls LINUX_REAL_PROGRAM_CALLS = {
    .pipe2 = ::pipe2,
    .poll = ::poll,
    .kill = ::kill,
    .wait4 = ::wait4,
    .waitid = ::waitid,
    .waitpid = ::waitpid,
    .prctl = posix_prctl,
    .socket = ::socket,
    .unshare = ::unshare,
    .setns = ::setns,
    .clone = posix_clone,
};

LinuxProgramCalls g_linux_program_calls = LINUX_REAL_PROGRAM_CALLS;
