// The system calls of the Linux file and file-name layer, reached through one table so that
// tests can put failures in their place (a full disk, a failing read, a directory that cannot
// be listed). Every call of linux_files.cpp, linux_file_names.cpp and linux_directory_lock.cpp
// goes through it.
#pragma once

#include <dirent.h>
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
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*access)(const char* path, int mode);
    /// fcntl with an int argument (F_GETFL, F_SETFL).
    int (*fcntl)(int fd, int command, int argument);
    int (*isatty)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*fsync)(int fd);
    int (*flock)(int fd, int operation);
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* listing);
    int (*closedir)(DIR* listing);
    ssize_t (*readlink)(const char* path, char* target, size_t capacity);
};

/// The calls in use; the real ones unless a test replaced some.
extern LinuxSyscalls g_linux_syscalls;

/// The real calls, for a test to put back.
extern const LinuxSyscalls LINUX_REAL_SYSCALLS;

/// Forgets the read-ahead kept for every handle (a test that swaps calls between files).
void linux_read_ahead_reset();

/// Called once at the program's start, before anything else: the tests' builds of the programs
/// put failures into the table there (HOURVANE_TEST_FAIL_CALL, linux_syscall_faults_test.cpp);
/// the installed programs leave it alone.
void linux_syscalls_start();
