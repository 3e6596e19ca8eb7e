// The real system calls of the PC's table.
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

int posix_ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
int posix_sched_setattr(void* attributes) { return static_cast<int>(::syscall(SYS_sched_setattr, 0, attributes, 0)); }

}  // namespace

const LinuxPcCalls LINUX_REAL_PC_CALLS = {
    .clock_gettime = ::clock_gettime,
    .ioctl = posix_ioctl,
    .timer_create = ::timer_create,
    .timer_settime = ::timer_settime,
    .sched_setattr = posix_sched_setattr,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcgetpgrp = ::tcgetpgrp,
    .tcsetpgrp = ::tcsetpgrp,
};

LinuxPcCalls g_linux_pc_calls = LINUX_REAL_PC_CALLS;
