// The real system calls of the Linux platform layer's table.
#include "platform/linux/linux_syscalls.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The calls whose declarations are variadic or overloaded, in the table's plain shapes.
int posix_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int posix_stat(const char* path, struct stat* status) { return ::stat(path, status); }
int posix_lstat(const char* path, struct stat* status) { return ::lstat(path, status); }
int posix_fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int posix_prctl(int option, unsigned long argument) { return ::prctl(option, argument, 0, 0, 0); }
int posix_ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
// The child returns 0 on this stack, as from a fork.
int posix_sched_setattr(void* attributes) { return static_cast<int>(::syscall(SYS_sched_setattr, 0, attributes, 0)); }
long posix_clone(unsigned long flags, int* pidfd)
{
    return ::syscall(SYS_clone, flags, nullptr, pidfd, nullptr, nullptr);
}

}  // namespace

const LinuxSyscalls LINUX_REAL_SYSCALLS = {
    .open = posix_open,
    .read = ::read,
    .write = ::write,
    .close = ::close,
    .lseek = ::lseek,
    .ftruncate = ::ftruncate,
    .fstat = ::fstat,
    .stat = posix_stat,
    .lstat = posix_lstat,
    .access = ::access,
    .fcntl = posix_fcntl,
    .isatty = ::isatty,
    .rename = ::rename,
    .unlink = ::unlink,
    .fsync = ::fsync,
    .flock = ::flock,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .readlink = ::readlink,
    .pipe2 = ::pipe2,
    .poll = ::poll,
    .kill = ::kill,
    .wait4 = ::wait4,
    .waitid = ::waitid,
    .waitpid = ::waitpid,
    .sigaction = ::sigaction,
    .sigprocmask = ::sigprocmask,
    .prctl = posix_prctl,
    .clock_gettime = ::clock_gettime,
    .ioctl = posix_ioctl,
    .socket = ::socket,
    .unshare = ::unshare,
    .setns = ::setns,
    .clone = posix_clone,
    .timer_create = ::timer_create,
    .timer_settime = ::timer_settime,
    .sched_setattr = posix_sched_setattr,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcgetpgrp = ::tcgetpgrp,
    .tcsetpgrp = ::tcsetpgrp,
};

LinuxSyscalls g_linux_syscalls = LINUX_REAL_SYSCALLS;
