// The real system calls of the PC's table.
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

int posix_ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
int posix_sched_setattr(void* attributes) { return static_cast<int>(::syscall(SYS_sched_setattr, 0, attributes, 0)); }
int posix_sched_getattr(void* attributes, unsigned size)
{
    return static_cast<int>(::syscall(SYS_sched_getattr, 0, attributes, size, 0));
}

}  // namespace

const LinuxPcCalls LINUX_REAL_PC_CALLS = {
    .clock_gettime = ::clock_gettime,
    .ioctl = posix_ioctl,
    .timer_create = ::timer_create,
    .timer_settime = ::timer_settime,
    .sched_setattr = posix_sched_setattr,
    .sched_getattr = posix_sched_getattr,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcgetpgrp = ::tcgetpgrp,
    .tcsetpgrp = ::tcsetpgrp,
    .tcflow = ::tcflow,
    .tcflush = ::tcflush,
    .timer_delete = ::timer_delete,
};

LinuxPcCalls g_linux_pc_calls = LINUX_REAL_PC_CALLS;
