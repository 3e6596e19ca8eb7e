// The tests' builds of the programs: HOURVANE_TEST_FAIL_CALL=NAME makes every call of that
// entry of the system-call table fail with EIO, so that a test can see each failure end the
// program with its code and words, or the run go on without what it could not have. A call on
// a handle fails for the program's own files only: standard input, output and error stay
// whole, so that the program's words reach the test.
// Never linked into the installed programs.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

template <typename Result>
Result failed(Result result)
{
    errno = EIO;
    return result;
}

bool standard(int fd) { return fd >= 0 && fd <= 2; }

// The tables a fault is put into.
struct Tables {
    LinuxSyscalls& files;
    LinuxPcCalls& pc;
    LinuxProgramCalls& program;
};

struct Fault {
    const char* m_name;
    void (*m_install)(Tables& calls);
};

const LinuxSyscalls& real() { return LINUX_REAL_SYSCALLS; }

const Fault FAULTS[] = {
    {"open", [](Tables& calls) { calls.files.open = [](const char*, int, mode_t) { return failed(-1); }; }},
    {"read",
        [](Tables& calls) {
            calls.files.read = [](int fd, void* bytes, size_t count) {
                return standard(fd) ? real().read(fd, bytes, count) : failed<ssize_t>(-1);
            };
        }},
    {"write",
        [](Tables& calls) {
            calls.files.write = [](int fd, const void* bytes, size_t count) {
                return standard(fd) ? real().write(fd, bytes, count) : failed<ssize_t>(-1);
            };
        }},
    // A close that fails has closed the handle all the same, as Linux's does.
    {"close",
        [](Tables& calls) {
            calls.files.close = [](int fd) {
                int closed = real().close(fd);
                return standard(fd) ? closed : failed(-1);
            };
        }},
    {"lseek",
        [](Tables& calls) {
            calls.files.lseek = [](int fd, off_t offset, int whence) {
                return standard(fd) ? real().lseek(fd, offset, whence) : failed<off_t>(-1);
            };
        }},
    {"ftruncate",
        [](Tables& calls) {
            calls.files.ftruncate
                = [](int fd, off_t length) { return standard(fd) ? real().ftruncate(fd, length) : failed(-1); };
        }},
    {"fstat",
        [](Tables& calls) {
            calls.files.fstat
                = [](int fd, struct stat* status) { return standard(fd) ? real().fstat(fd, status) : failed(-1); };
        }},
    {"stat", [](Tables& calls) { calls.files.stat = [](const char*, struct stat*) { return failed(-1); }; }},
    {"lstat", [](Tables& calls) { calls.files.lstat = [](const char*, struct stat*) { return failed(-1); }; }},
    {"access", [](Tables& calls) { calls.files.access = [](const char*, int) { return failed(-1); }; }},
    {"fcntl",
        [](Tables& calls) {
            calls.files.fcntl = [](int fd, int command, int argument) {
                return standard(fd) ? real().fcntl(fd, command, argument) : failed(-1);
            };
        }},
    {"isatty",
        [](Tables& calls) {
            calls.files.isatty = [](int fd) { return standard(fd) ? real().isatty(fd) : failed(0); };
        }},
    {"rename", [](Tables& calls) { calls.files.rename = [](const char*, const char*) { return failed(-1); }; }},
    {"unlink", [](Tables& calls) { calls.files.unlink = [](const char*) { return failed(-1); }; }},
    {"fsync",
        [](Tables& calls) { calls.files.fsync = [](int fd) { return standard(fd) ? real().fsync(fd) : failed(-1); }; }},
    {"flock", [](Tables& calls) { calls.files.flock = [](int, int) { return failed(-1); }; }},
    {"opendir", [](Tables& calls) { calls.files.opendir = [](const char*) { return failed<DIR*>(nullptr); }; }},
    {"readdir", [](Tables& calls) { calls.files.readdir = [](DIR*) { return failed<dirent*>(nullptr); }; }},
    {"closedir",
        [](Tables& calls) {
            calls.files.closedir = [](DIR* listing) {
                real().closedir(listing);
                return failed(-1);
            };
        }},
    {"readlink",
        [](Tables& calls) { calls.files.readlink = [](const char*, char*, size_t) { return failed<ssize_t>(-1); }; }},
    {"pipe2", [](Tables& calls) { calls.program.pipe2 = [](int*, int) { return failed(-1); }; }},
    {"poll", [](Tables& calls) { calls.program.poll = [](pollfd*, nfds_t, int) { return failed(-1); }; }},
    {"kill", [](Tables& calls) { calls.program.kill = [](pid_t, int) { return failed(-1); }; }},
    {"wait4", [](Tables& calls) { calls.program.wait4 = [](pid_t, int*, int, rusage*) { return failed<pid_t>(-1); }; }},
    {"waitid",
        [](Tables& calls) { calls.program.waitid = [](idtype_t, id_t, siginfo_t*, int) { return failed(-1); }; }},
    {"waitpid", [](Tables& calls) { calls.program.waitpid = [](pid_t, int*, int) { return failed<pid_t>(-1); }; }},
    {"sigaction",
        [](Tables& calls) {
            calls.files.sigaction = [](int, const struct sigaction*, struct sigaction*) { return failed(-1); };
        }},
    {"sigprocmask",
        [](Tables& calls) { calls.files.sigprocmask = [](int, const sigset_t*, sigset_t*) { return failed(-1); }; }},
    {"prctl", [](Tables& calls) { calls.program.prctl = [](int, unsigned long) { return failed(-1); }; }},
    {"clock_gettime", [](Tables& calls) { calls.pc.clock_gettime = [](clockid_t, timespec*) { return failed(-1); }; }},
    {"ioctl", [](Tables& calls) { calls.pc.ioctl = [](int, unsigned long, void*) { return failed(-1); }; }},
    {"socket", [](Tables& calls) { calls.program.socket = [](int, int, int) { return failed(-1); }; }},
    {"unshare", [](Tables& calls) { calls.program.unshare = [](int) { return failed(-1); }; }},
    {"setns", [](Tables& calls) { calls.program.setns = [](int, int) { return failed(-1); }; }},
    {"clone", [](Tables& calls) { calls.program.clone = [](unsigned long, int*) { return failed<long>(-1); }; }},
    {"getrlimit", [](Tables& calls) { calls.program.getrlimit = [](int, rlimit*) { return failed(-1); }; }},
    {"setrlimit", [](Tables& calls) { calls.program.setrlimit = [](int, const rlimit*) { return failed(-1); }; }},
    {"sched_setaffinity",
        [](Tables& calls) {
            calls.program.sched_setaffinity = [](pid_t, size_t, const cpu_set_t*) { return failed(-1); };
        }},
    {"setgroups", [](Tables& calls) { calls.program.setgroups = [](size_t, const gid_t*) { return failed(-1); }; }},
    {"setgid", [](Tables& calls) { calls.program.setgid = [](gid_t) { return failed(-1); }; }},
    {"setuid", [](Tables& calls) { calls.program.setuid = [](uid_t) { return failed(-1); }; }},
    {"setsid", [](Tables& calls) { calls.program.setsid = []() { return failed<pid_t>(-1); }; }},
    {"execve",
        [](Tables& calls) {
            calls.program.execve = [](const char*, char* const*, char* const*) { return failed(-1); };
        }},
    {"close_range",
        [](Tables& calls) { calls.program.close_range = [](unsigned, unsigned, unsigned) { return failed(-1); }; }},
    {"capset", [](Tables& calls) { calls.program.capset_none = []() { return failed(-1); }; }},
    {"seccomp", [](Tables& calls) { calls.program.seccomp_filter = [](const void*) { return failed(-1); }; }},
    {"rt_sigaction",
        [](Tables& calls) { calls.program.rt_sigaction = [](int, const void*, size_t) { return failed(-1); }; }},
    {"keyctl", [](Tables& calls) { calls.program.keyring_join_new = []() { return failed<long>(-1); }; }},
    {"timer_create",
        [](Tables& calls) { calls.pc.timer_create = [](clockid_t, sigevent*, timer_t*) { return failed(-1); }; }},
    {"timer_settime",
        [](Tables& calls) {
            calls.pc.timer_settime = [](timer_t, int, const itimerspec*, itimerspec*) { return failed(-1); };
        }},
    {"sched_setattr", [](Tables& calls) { calls.pc.sched_setattr = [](void*) { return failed(-1); }; }},
    {"sched_getattr", [](Tables& calls) { calls.pc.sched_getattr = [](void*, unsigned) { return failed(-1); }; }},
    {"tcgetattr", [](Tables& calls) { calls.pc.tcgetattr = [](int, termios*) { return failed(-1); }; }},
    {"tcsetattr", [](Tables& calls) { calls.pc.tcsetattr = [](int, int, const termios*) { return failed(-1); }; }},
    {"tcgetpgrp", [](Tables& calls) { calls.pc.tcgetpgrp = [](int) { return failed<pid_t>(-1); }; }},
    {"tcsetpgrp", [](Tables& calls) { calls.pc.tcsetpgrp = [](int, pid_t) { return failed(-1); }; }},
    {"tcflow", [](Tables& calls) { calls.pc.tcflow = [](int, int) { return failed(-1); }; }},
    {"tcflush", [](Tables& calls) { calls.pc.tcflush = [](int, int) { return failed(-1); }; }},
    {"timer_delete", [](Tables& calls) { calls.pc.timer_delete = [](timer_t) { return failed(-1); }; }},
    {"pidfd_open", [](Tables& calls) { calls.program.pidfd_open = [](pid_t) { return failed(-1); }; }},
    {"posix_spawn",
        [](Tables& calls) {
            calls.program.posix_spawn = [](pid_t*, const char*, const posix_spawn_file_actions_t*,
                                            const posix_spawnattr_t*, char* const*, char* const*) { return EIO; };
        }},
    {"getrusage", [](Tables& calls) { calls.program.getrusage = [](int, rusage*) { return failed(-1); }; }},
    {"mkdir", [](Tables& calls) { calls.program.mkdir = [](const char*, mode_t) { return failed(-1); }; }},
    {"rmdir", [](Tables& calls) { calls.program.rmdir = [](const char*) { return failed(-1); }; }},
    {"nanosleep",
        [](Tables& calls) { calls.program.nanosleep = [](const timespec*, timespec*) { return failed(-1); }; }},
    {"eventfd", [](Tables& calls) { calls.program.eventfd = [](unsigned, int) { return failed(-1); }; }},
    {"getdents64",
        [](Tables& calls) { calls.program.getdents64 = [](int, void*, size_t) { return failed<ssize_t>(-1); }; }},
    {"fstatat",
        [](Tables& calls) { calls.program.fstatat = [](int, const char*, struct stat*, int) { return failed(-1); }; }},
    {"unlinkat", [](Tables& calls) { calls.program.unlinkat = [](int, const char*, int) { return failed(-1); }; }},
    {"realpath",
        [](Tables& calls) { calls.program.realpath = [](const char*, char*) { return failed<char*>(nullptr); }; }},
    {"getcwd", [](Tables& calls) { calls.program.getcwd = [](char*, size_t) { return failed<char*>(nullptr); }; }},
    {"chdir", [](Tables& calls) { calls.program.chdir = [](const char*) { return failed(-1); }; }},
    {"chmod", [](Tables& calls) { calls.program.chmod = [](const char*, mode_t) { return failed(-1); }; }},
    {"symlink", [](Tables& calls) { calls.program.symlink = [](const char*, const char*) { return failed(-1); }; }},
    {"mount",
        [](Tables& calls) {
            calls.program.mount
                = [](const char*, const char*, const char*, unsigned long, const void*) { return failed(-1); };
        }},
    {"umount2", [](Tables& calls) { calls.program.umount2 = [](const char*, int) { return failed(-1); }; }},
    {"open_tree",
        [](Tables& calls) { calls.program.open_tree = [](int, const char*, unsigned) { return failed(-1); }; }},
    {"move_mount",
        [](Tables& calls) {
            calls.program.move_mount = [](int, const char*, int, const char*, unsigned) { return failed(-1); };
        }},
    {"mount_setattr",
        [](Tables& calls) {
            calls.program.mount_setattr = [](int, const char*, unsigned, mount_attr*, size_t) { return failed(-1); };
        }},
    {"pivot_root", [](Tables& calls) { calls.program.pivot_root_here = []() { return failed(-1); }; }},
};

// A call added to the table needs its failure here.
static_assert(sizeof FAULTS / sizeof FAULTS[0] * sizeof(void*)
    == sizeof(LinuxSyscalls) + sizeof(LinuxPcCalls) + sizeof(LinuxProgramCalls));

}  // namespace

void linux_syscalls_start()
{
    const char* wanted = getenv("HOURVANE_TEST_FAIL_CALL");
    if (wanted == nullptr || *wanted == '\0')
        return;
    for (const Fault& fault : FAULTS) {
        if (strcmp(fault.m_name, wanted) == 0) {
            Tables tables = {g_linux_syscalls, g_linux_pc_calls, g_linux_program_calls};
            fault.m_install(tables);
            return;
        }
    }
    // A name the table does not hold would test nothing.
    fprintf(stderr, "HOURVANE_TEST_FAIL_CALL: no call %s in the table\n", wanted);
    _exit(125);
}
