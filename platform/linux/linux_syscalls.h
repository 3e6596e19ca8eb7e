// The system calls of the Linux platform layer, reached through tables so that tests can
// put failures in their place (a full disk, a failing read, a directory that cannot be listed,
// a pipe or a namespace that cannot be made). Every call of the files layer (files/), of the
// process services and end requests, of the program run and the child's last steps before
// its exec (program/), of the box with its keeper, group, view and namespaces (box/) and of
// the PC's tick source and terminal (pc/) goes through them; only the calls that cannot fail
// (getpid, geteuid, _exit, raise) are made directly, and vfork, which cannot return through a
// function of its own.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>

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
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* before);
    int (*sigprocmask)(int how, const sigset_t* mask, sigset_t* before);
};

/// The PC's calls (the tick source, the terminal), and the clock and ioctl the program run
/// shares with them.
struct LinuxPcCalls {
    int (*clock_gettime)(clockid_t clock, timespec* now);
    /// ioctl with a pointer argument.
    int (*ioctl)(int fd, unsigned long request, void* argument);
    int (*timer_create)(clockid_t clock, sigevent* event, timer_t* timer);
    int (*timer_settime)(timer_t timer, int flags, const itimerspec* value, itimerspec* before);
    /// sched_setattr for the calling thread (its attributes as the kernel's struct sched_attr).
    int (*sched_setattr)(void* attributes);
    /// sched_getattr for the calling thread, into size bytes of attributes.
    int (*sched_getattr)(void* attributes, unsigned size);
    int (*tcgetattr)(int fd, termios* settings);
    int (*tcsetattr)(int fd, int when, const termios* settings);
    pid_t (*tcgetpgrp)(int fd);
    int (*tcsetpgrp)(int fd, pid_t group);
    int (*tcflow)(int fd, int action);
    int (*tcflush)(int fd, int queue);
    int (*timer_delete)(timer_t timer);
};

/// The program run's calls and its box's.
struct LinuxProgramCalls {
    int (*pipe2)(int descriptors[2], int flags);
    int (*poll)(pollfd* descriptors, nfds_t count, int timeout_ms);
    int (*kill)(pid_t process, int signal);
    pid_t (*wait4)(pid_t process, int* status, int options, rusage* usage);
    int (*waitid)(idtype_t type, id_t id, siginfo_t* info, int options);
    pid_t (*waitpid)(pid_t process, int* status, int options);
    /// prctl with one argument (PR_SET_DUMPABLE, PR_SET_PDEATHSIG, PR_SET_CHILD_SUBREAPER).
    int (*prctl)(int option, unsigned long argument);
    int (*socket)(int domain, int type, int protocol);
    int (*unshare)(int flags);
    int (*setns)(int fd, int type);
    /// A fork (clone without a stack of its own) with the flags, returning 0 in the child; with
    /// CLONE_PIDFD, *pidfd receives a descriptor of the child.
    long (*clone)(unsigned long flags, int* pidfd);
    // The child's own steps before its exec (vfork itself is called directly: it cannot return
    // through a function of its own).
    int (*getrlimit)(int resource, rlimit* limit);
    int (*setrlimit)(int resource, const rlimit* limit);
    int (*sched_setaffinity)(pid_t process, size_t size, const cpu_set_t* cores);
    int (*setgroups)(size_t count, const gid_t* groups);
    int (*setgid)(gid_t group);
    int (*setuid)(uid_t user);
    pid_t (*setsid)();
    int (*execve)(const char* path, char* const arguments[], char* const environment[]);
    /// close_range over every descriptor from first, with the flags.
    int (*close_range)(unsigned first, unsigned last, unsigned flags);
    /// capset that leaves the process no capability.
    int (*capset_none)();
    /// The seccomp filter installed (SECCOMP_SET_MODE_FILTER).
    int (*seccomp_filter)(const void* program);
    /// The session keyring left for a new, empty one.
    long (*keyring_join_new)();
    /// The kernel's own rt_sigaction, with its action and the size of its mask: also for the
    /// signals the C library keeps for itself.
    int (*rt_sigaction)(int signal, const void* action, size_t mask_size);
    /// A descriptor that polls readable once the process has ended.
    int (*pidfd_open)(pid_t process);
    /// posix_spawn of the box's id mappers (0, or the error's number).
    int (*posix_spawn)(pid_t* process, const char* path, const posix_spawn_file_actions_t* actions,
        const posix_spawnattr_t* attributes, char* const arguments[], char* const environment[]);
    // The keeper's own.
    int (*getrusage)(int who, rusage* usage);
    // The box's group.
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
    int (*nanosleep)(const timespec* pause, timespec* left);
    int (*eventfd)(unsigned count, int flags);
    ssize_t (*getdents64)(int fd, void* entries, size_t room);
    int (*fstatat)(int folder, const char* path, struct stat* status, int flags);
    int (*unlinkat)(int folder, const char* path, int flags);
    // The box's view of the file system.
    char* (*realpath)(const char* path, char* found);
    char* (*getcwd)(char* path, size_t room);
    int (*chdir)(const char* path);
    int (*chmod)(const char* path, mode_t mode);
    int (*symlink)(const char* target, const char* path);
    int (*mount)(const char* source, const char* target, const char* type, unsigned long flags, const void* data);
    int (*umount2)(const char* target, int flags);
    int (*open_tree)(int folder, const char* path, unsigned flags);
    int (*move_mount)(int from_folder, const char* from_path, int to_folder, const char* to_path, unsigned flags);
    /// mount_setattr with the kernel's struct mount_attr of size bytes.
    int (*mount_setattr)(int folder, const char* path, unsigned flags, mount_attr* attributes, size_t size);
    /// pivot_root to the working folder, the old root stacked below the new one (".", ".").
    int (*pivot_root_here)();
};

/// The calls in use, one table per library of the layer (the scorer links the first alone); the
/// real ones unless a test replaced some.
extern LinuxSyscalls g_linux_syscalls;
extern LinuxPcCalls g_linux_pc_calls;
extern LinuxProgramCalls g_linux_program_calls;

/// The real calls, for a test to put back.
extern const LinuxSyscalls LINUX_REAL_SYSCALLS;
extern const LinuxPcCalls LINUX_REAL_PC_CALLS;
extern const LinuxProgramCalls LINUX_REAL_PROGRAM_CALLS;

/// Forgets the read-ahead kept for every handle (a test that swaps calls between files).
void linux_read_ahead_reset();

/// Called once at the program's start, before anything else: the tests' builds of the programs
/// put failures into the table there (HOURVANE_TEST_FAIL_CALL, linux_syscall_faults_test.cpp);
/// the installed programs leave it alone.
void linux_syscalls_start();
