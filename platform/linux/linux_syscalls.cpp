// The real system calls of the files layer's table (and the process's, the end requests').
#include "platform/linux/linux_syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The calls whose declarations are variadic or overloaded, in the table's plain shapes.
int posix_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int posix_stat(const char* path, struct stat* status) { return ::stat(path, status); }
int posix_lstat(const char* path, struct stat* status) { return ::lstat(path, status); }
int posix_fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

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
    .sigaction = ::sigaction,
    .sigprocmask = ::sigprocmask,
};

LinuxSyscalls g_linux_syscalls = LINUX_REAL_SYSCALLS;
