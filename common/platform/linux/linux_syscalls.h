// The system calls of the Linux file layer, reached through one table so that tests can put
// failures in their place (a full disk, a failing read or close).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

struct LinuxSyscalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*close)(int fd);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ftruncate)(int fd, off_t length);
    int (*fstat)(int fd, struct stat* status);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*fsync)(int fd);
};

/// The calls in use; the real ones unless a test replaced some.
extern LinuxSyscalls g_linux_syscalls;

/// The real calls, for a test to put back.
extern const LinuxSyscalls LINUX_REAL_SYSCALLS;

/// Forgets the read-ahead kept for every handle (a test that swaps calls between files).
void linux_read_ahead_reset();
