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

struct Fault {
    const char* m_name;
    void (*m_install)(LinuxSyscalls& calls);
};

const LinuxSyscalls& real() { return LINUX_REAL_SYSCALLS; }

const Fault FAULTS[] = {
    {"open", [](LinuxSyscalls& calls) { calls.open = [](const char*, int, mode_t) { return failed(-1); }; }},
    {"read",
        [](LinuxSyscalls& calls) {
            calls.read = [](int fd, void* bytes, size_t count) {
                return standard(fd) ? real().read(fd, bytes, count) : failed<ssize_t>(-1);
            };
        }},
    {"write",
        [](LinuxSyscalls& calls) {
            calls.write = [](int fd, const void* bytes, size_t count) {
                return standard(fd) ? real().write(fd, bytes, count) : failed<ssize_t>(-1);
            };
        }},
    // A close that fails has closed the handle all the same, as Linux's does.
    {"close",
        [](LinuxSyscalls& calls) {
            calls.close = [](int fd) {
                int closed = real().close(fd);
                return standard(fd) ? closed : failed(-1);
            };
        }},
    {"lseek",
        [](LinuxSyscalls& calls) {
            calls.lseek = [](int fd, off_t offset, int whence) {
                return standard(fd) ? real().lseek(fd, offset, whence) : failed<off_t>(-1);
            };
        }},
    {"ftruncate",
        [](LinuxSyscalls& calls) {
            calls.ftruncate
                = [](int fd, off_t length) { return standard(fd) ? real().ftruncate(fd, length) : failed(-1); };
        }},
    {"fstat",
        [](LinuxSyscalls& calls) {
            calls.fstat
                = [](int fd, struct stat* status) { return standard(fd) ? real().fstat(fd, status) : failed(-1); };
        }},
    {"stat", [](LinuxSyscalls& calls) { calls.stat = [](const char*, struct stat*) { return failed(-1); }; }},
    {"lstat", [](LinuxSyscalls& calls) { calls.lstat = [](const char*, struct stat*) { return failed(-1); }; }},
    {"access", [](LinuxSyscalls& calls) { calls.access = [](const char*, int) { return failed(-1); }; }},
    {"fcntl",
        [](LinuxSyscalls& calls) {
            calls.fcntl = [](int fd, int command, int argument) {
                return standard(fd) ? real().fcntl(fd, command, argument) : failed(-1);
            };
        }},
    {"isatty",
        [](LinuxSyscalls& calls) {
            calls.isatty = [](int fd) { return standard(fd) ? real().isatty(fd) : failed(0); };
        }},
    {"rename", [](LinuxSyscalls& calls) { calls.rename = [](const char*, const char*) { return failed(-1); }; }},
    {"unlink", [](LinuxSyscalls& calls) { calls.unlink = [](const char*) { return failed(-1); }; }},
    {"fsync",
        [](LinuxSyscalls& calls) {
            calls.fsync = [](int fd) { return standard(fd) ? real().fsync(fd) : failed(-1); };
        }},
    {"flock", [](LinuxSyscalls& calls) { calls.flock = [](int, int) { return failed(-1); }; }},
    {"opendir", [](LinuxSyscalls& calls) { calls.opendir = [](const char*) { return failed<DIR*>(nullptr); }; }},
    {"readdir", [](LinuxSyscalls& calls) { calls.readdir = [](DIR*) { return failed<dirent*>(nullptr); }; }},
    {"closedir",
        [](LinuxSyscalls& calls) {
            calls.closedir = [](DIR* listing) {
                real().closedir(listing);
                return failed(-1);
            };
        }},
    {"readlink",
        [](LinuxSyscalls& calls) { calls.readlink = [](const char*, char*, size_t) { return failed<ssize_t>(-1); }; }},
    {"pipe2", [](LinuxSyscalls& calls) { calls.pipe2 = [](int*, int) { return failed(-1); }; }},
    {"poll", [](LinuxSyscalls& calls) { calls.poll = [](pollfd*, nfds_t, int) { return failed(-1); }; }},
    {"kill", [](LinuxSyscalls& calls) { calls.kill = [](pid_t, int) { return failed(-1); }; }},
    {"wait4", [](LinuxSyscalls& calls) { calls.wait4 = [](pid_t, int*, int, rusage*) { return failed<pid_t>(-1); }; }},
    {"waitid", [](LinuxSyscalls& calls) { calls.waitid = [](idtype_t, id_t, siginfo_t*, int) { return failed(-1); }; }},
    {"waitpid", [](LinuxSyscalls& calls) { calls.waitpid = [](pid_t, int*, int) { return failed<pid_t>(-1); }; }},
    {"sigaction",
        [](LinuxSyscalls& calls) {
            calls.sigaction = [](int, const struct sigaction*, struct sigaction*) { return failed(-1); };
        }},
    {"sigprocmask",
        [](LinuxSyscalls& calls) { calls.sigprocmask = [](int, const sigset_t*, sigset_t*) { return failed(-1); }; }},
    {"prctl", [](LinuxSyscalls& calls) { calls.prctl = [](int, unsigned long) { return failed(-1); }; }},
    {"clock_gettime",
        [](LinuxSyscalls& calls) { calls.clock_gettime = [](clockid_t, timespec*) { return failed(-1); }; }},
    {"ioctl", [](LinuxSyscalls& calls) { calls.ioctl = [](int, unsigned long, void*) { return failed(-1); }; }},
    {"socket", [](LinuxSyscalls& calls) { calls.socket = [](int, int, int) { return failed(-1); }; }},
    {"unshare", [](LinuxSyscalls& calls) { calls.unshare = [](int) { return failed(-1); }; }},
    {"setns", [](LinuxSyscalls& calls) { calls.setns = [](int, int) { return failed(-1); }; }},
    {"clone", [](LinuxSyscalls& calls) { calls.clone = [](unsigned long, int*) { return failed<long>(-1); }; }},
    {"timer_create",
        [](LinuxSyscalls& calls) { calls.timer_create = [](clockid_t, sigevent*, timer_t*) { return failed(-1); }; }},
    {"timer_settime",
        [](LinuxSyscalls& calls) {
            calls.timer_settime = [](timer_t, int, const itimerspec*, itimerspec*) { return failed(-1); };
        }},
    {"sched_setattr", [](LinuxSyscalls& calls) { calls.sched_setattr = [](void*) { return failed(-1); }; }},
    {"tcgetattr", [](LinuxSyscalls& calls) { calls.tcgetattr = [](int, termios*) { return failed(-1); }; }},
    {"tcsetattr", [](LinuxSyscalls& calls) { calls.tcsetattr = [](int, int, const termios*) { return failed(-1); }; }},
    {"tcgetpgrp", [](LinuxSyscalls& calls) { calls.tcgetpgrp = [](int) { return failed<pid_t>(-1); }; }},
    {"tcsetpgrp", [](LinuxSyscalls& calls) { calls.tcsetpgrp = [](int, pid_t) { return failed(-1); }; }},
};

// A call added to the table needs its failure here.
static_assert(sizeof FAULTS / sizeof FAULTS[0] * sizeof(void*) == sizeof(LinuxSyscalls));

}  // namespace

void linux_syscalls_start()
{
    const char* wanted = getenv("HOURVANE_TEST_FAIL_CALL");
    if (wanted == nullptr || *wanted == '\0')
        return;
    for (const Fault& fault : FAULTS) {
        if (strcmp(fault.m_name, wanted) == 0) {
            fault.m_install(g_linux_syscalls);
            return;
        }
    }
    // A name the table does not hold would test nothing.
    fprintf(stderr, "HOURVANE_TEST_FAIL_CALL: no call %s in the table\n", wanted);
    _exit(125);
}
