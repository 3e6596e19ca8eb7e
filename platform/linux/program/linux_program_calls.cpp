// The real system calls of the program run's table.
#include <grp.h>
#include <linux/capability.h>
#include <linux/keyctl.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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

int posix_close_range(unsigned first, unsigned last, unsigned flags)
{
    return static_cast<int>(::syscall(SYS_close_range, first, last, flags));
}
int posix_capset_none()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return static_cast<int>(::syscall(SYS_capset, &header, none));
}
int posix_seccomp_filter(const void* program)
{
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, program));
}
int posix_rt_sigaction(int signal, const void* action, size_t mask_size)
{
    return static_cast<int>(::syscall(SYS_rt_sigaction, signal, action, nullptr, mask_size));
}
long posix_keyring_join_new() { return ::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr); }
int posix_pidfd_open(pid_t process) { return static_cast<int>(::syscall(SYS_pidfd_open, process, 0)); }
int posix_mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int posix_chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }
int posix_pivot_root_here() { return static_cast<int>(::syscall(SYS_pivot_root, ".", ".")); }
int posix_fstatat(int folder, const char* path, struct stat* status, int flags)
{
    return ::fstatat(folder, path, status, flags);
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
    .getrlimit = ::getrlimit,
    .setrlimit = ::setrlimit,
    .sched_setaffinity = ::sched_setaffinity,
    .setgroups = ::setgroups,
    .setgid = ::setgid,
    .setuid = ::setuid,
    .setsid = ::setsid,
    .execve = ::execve,
    .close_range = posix_close_range,
    .capset_none = posix_capset_none,
    .seccomp_filter = posix_seccomp_filter,
    .keyring_join_new = posix_keyring_join_new,
    .rt_sigaction = posix_rt_sigaction,
    .pidfd_open = posix_pidfd_open,
    .posix_spawn = ::posix_spawn,
    .getrusage = ::getrusage,
    .mkdir = posix_mkdir,
    .rmdir = ::rmdir,
    .nanosleep = ::nanosleep,
    .eventfd = ::eventfd,
    .getdents64 = ::getdents64,
    .fstatat = posix_fstatat,
    .unlinkat = ::unlinkat,
    .realpath = ::realpath,
    .getcwd = ::getcwd,
    .chdir = ::chdir,
    .chmod = posix_chmod,
    .symlink = ::symlink,
    .mount = ::mount,
    .umount2 = ::umount2,
    .open_tree = ::open_tree,
    .move_mount = ::move_mount,
    .mount_setattr = ::mount_setattr,
    .pivot_root_here = posix_pivot_root_here,
};

LinuxProgramCalls g_linux_program_calls = LINUX_REAL_PROGRAM_CALLS;
