// What the child left running on Linux when it has no box.
//
// Orphans of the child's descendants come to this program, their subreaper. Ending them goes
// in generations: every child listed now gets one SIGKILL and is reaped; what those leave
// running becomes a child in turn and is listed in the next generation. Each process is
// listed, signalled and reaped once, so N leftovers cost O(N).
#include "platform/linux/program/linux_leftovers.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

int g_children_list = -1;
bool g_said_unlisted = false;

// Process ids go up to 2^22 on 64-bit Linux; a set bit is a child signalled and not reaped.
constexpr uint32_t PID_LIMIT = 1u << 22;
uint64_t g_signalled[PID_LIMIT / 64];
uint32_t g_outstanding = 0;

bool posix_marked(pid_t pid) { return (g_signalled[pid / 64] >> (pid % 64)) & 1; }
void posix_mark(pid_t pid) { g_signalled[pid / 64] |= uint64_t{1} << (pid % 64); }
void posix_unmark(pid_t pid) { g_signalled[pid / 64] &= ~(uint64_t{1} << (pid % 64)); }

void posix_kill_once(long pid)
{
    if (pid <= 0 || pid >= static_cast<long>(PID_LIMIT) || posix_marked(static_cast<pid_t>(pid)))
        return;
    if (g_linux_program_calls.kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
        posix_mark(static_cast<pid_t>(pid));
        ++g_outstanding;
    }
}

// Signals every child listed now that has not been signalled yet; returns how many were listed.
int posix_kill_generation()
{
    if (g_children_list < 0 || g_linux_syscalls.lseek(g_children_list, 0, SEEK_SET) != 0)
        return 0;
    int listed = 0;
    long pid = 0;
    char buffer[4096];
    for (ssize_t got; (got = g_linux_syscalls.read(g_children_list, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got; ++at) {
            if (buffer[at] >= '0' && buffer[at] <= '9') {
                pid = pid * 10 + (buffer[at] - '0');
            } else if (pid > 0) {
                posix_kill_once(pid);
                ++listed;
                pid = 0;
            }
        }
    }
    if (pid > 0) {
        posix_kill_once(pid);
        ++listed;
    }
    return listed;
}

// Reaps one child: with block, waits for one to end. Returns false when none can be reaped.
bool posix_reap(rusage* usage, bool block)
{
    int status;
    rusage one = {};
    pid_t pid = g_linux_program_calls.wait4(-1, &status, block ? 0 : WNOHANG, &one);
    if (pid < 0 && errno == EINTR)
        return true;
    if (pid <= 0)
        return false;
    if (pid < static_cast<pid_t>(PID_LIMIT) && posix_marked(pid)) {
        posix_unmark(pid);
        --g_outstanding;
    }
    linux_add_usage(usage, one);
    return true;
}

void posix_add_time(timeval& total, const timeval& one)
{
    total.tv_sec += one.tv_sec;
    total.tv_usec += one.tv_usec;
    if (total.tv_usec >= 1000000) {
        total.tv_usec -= 1000000;
        ++total.tv_sec;
    }
}

}  // namespace

void linux_add_usage(rusage* total, const rusage& one)
{
    posix_add_time(total->ru_utime, one.ru_utime);
    posix_add_time(total->ru_stime, one.ru_stime);
    if (one.ru_maxrss > total->ru_maxrss)
        total->ru_maxrss = one.ru_maxrss;
}

bool linux_leftovers_prepare()
{
    g_linux_program_calls.prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (g_children_list < 0) {
        char name[64];
        snprintf(name, sizeof name, "/proc/self/task/%d/children", static_cast<int>(getpid()));
        g_children_list = g_linux_syscalls.open(name, O_RDONLY | O_CLOEXEC, 0);
    }
    if (g_children_list >= 0)
        return true;
    if (!g_said_unlisted) {
        g_said_unlisted = true;
        char line[160];
        int length = snprintf(line, sizeof line,
            "%s: cannot list the processes a program leaves running (%s): they may outlive the run\n",
            program_invocation_short_name, strerror(errno));
        ssize_t written = g_linux_syscalls.write(STDERR_FILENO, line, static_cast<size_t>(length));
        (void)written;
    }
    return false;
}

void linux_leftovers_end(rusage* usage)
{
    for (;;) {
        int listed = posix_kill_generation();
        while (g_outstanding > 0)
            if (!posix_reap(usage, true))
                break;
        // Orphans that have ended by themselves, and the end test: no child left at all.
        bool reaped = false;
        while (posix_reap(usage, false))
            reaped = true;
        if (!reaped && listed == 0) {
            // A child that is not listed yet came after the list was read; without the list
            // there is nothing more to do.
            siginfo_t info = {};
            if (g_linux_program_calls.waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || g_children_list < 0)
                return;
        }
    }
}
