// The opt-in limits of the child on Linux.
#include "platform/linux/program/linux_child_limits.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/linux/box/linux_box_group.h"
#include "platform/linux/linux_syscalls.h"
#include "platform/linux/program/linux_processes_cpu.h"
#include "platform/program.h"

namespace {

// Sets a limit: 0, or the errno value of one that could not be set (the program is then not
// started: it would run without it). A caller held to no more already (a hard limit below the
// one asked, which only root may raise) holds the program to that.
int posix_set_limit(int resource, rlimit limit)
{
    if (g_linux_program_calls.setrlimit(resource, &limit) == 0)
        return 0;
    int error = errno;
    rlimit found = {};
    if (g_linux_program_calls.getrlimit(resource, &found) == 0 && found.rlim_cur <= limit.rlim_cur
        && found.rlim_max <= limit.rlim_max)
        return 0;
    return error;
}

int posix_limit(int resource, rlim_t value)
{
    if (value == 0)
        return 0;
    return posix_set_limit(resource, {value, value});
}

// Out of memory, the kernel ends the process of the highest score first: the contestant's
// program and what it started, never the judge. The process's own file is writable by it only
// while it is dumpable (the runner is not); raising the score needs no privilege.
void posix_first_to_go()
{
    g_linux_program_calls.prctl(PR_SET_DUMPABLE, 1);
    int file = g_linux_syscalls.open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC, 0);
    if (file >= 0) {
        ssize_t written = g_linux_syscalls.write(file, "1000", 4);
        (void)written;
        g_linux_syscalls.close(file);
    }
    g_linux_program_calls.prctl(PR_SET_DUMPABLE, 0);
}

// A judge who is not root may be let use the real-time policy (an rtprio limit of 1), so that
// the runner and the keeper win their core: the program must not get it too, or it could take
// the same priority and hold the core against them; nor (an RLIMIT_NICE above 20) a nice value
// below the one it starts with, theirs.
int posix_no_higher_priority()
{
    int error = posix_set_limit(RLIMIT_RTPRIO, {0, 0});
    return error != 0 ? error : posix_set_limit(RLIMIT_NICE, {0, 0});
}

// Queued signals and POSIX message queues are counted for the user across the machine, and
// bounded by the limit of the process that would queue them: the program's, small, so that it
// cannot take what its user shares with the runners beside it (a runner whose tick clock finds
// no room for its signal cannot start).
constexpr rlim_t PROGRAM_SIGNALS_QUEUED = 128;
constexpr rlim_t PROGRAM_QUEUE_BYTES = 131072;

// A limit of at most value, soft and hard; one that is lower already stays.
int posix_at_most(int resource, rlim_t value)
{
    struct rlimit found = {RLIM_INFINITY, RLIM_INFINITY};
    g_linux_program_calls.getrlimit(resource, &found);
    rlim_t hard = found.rlim_max < value ? found.rlim_max : value;
    return posix_set_limit(resource, {found.rlim_cur < hard ? found.rlim_cur : hard, hard});
}

int posix_small_shared_limits()
{
    int error = posix_at_most(RLIMIT_SIGPENDING, PROGRAM_SIGNALS_QUEUED);
    return error != 0 ? error : posix_at_most(RLIMIT_MSGQUEUE, PROGRAM_QUEUE_BYTES);
}

}  // namespace

int linux_child_limits_apply(const platform::ProgramRequest& request)
{
    const platform::ProgramLimits& limits = request.m_limits;
    posix_first_to_go();
    int error = posix_no_higher_priority();
    if (error == 0)
        error = posix_small_shared_limits();
    if (error == 0 && !linux_box_group_entered()) {
        error = posix_limit(RLIMIT_AS, static_cast<rlim_t>(limits.m_memory_kib) * 1024);
        // Counted for the user across the machine: a limit for a user of the child's own only.
        if (error == 0 && request.m_user.m_switch)
            error = posix_limit(RLIMIT_NPROC, limits.m_processes);
    }
    if (error == 0)
        error = posix_limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.m_output_kib) * 1024);
    // Each process is held to the whole seconds above the CPU limit (SIGXCPU, and SIGKILL a
    // second later): where neither a group nor /proc counts the box's CPU time, that is the
    // limit; where the runner ends the run at the limit itself, a second more.
    if (error == 0 && limits.m_cpu_ms != 0) {
        bool counted = linux_box_group_entered() || linux_processes_cpu_countable();
        const rlim_t seconds = (static_cast<rlim_t>(limits.m_cpu_ms) + 999) / 1000 + (counted ? 1 : 0);
        error = posix_set_limit(RLIMIT_CPU, {seconds, seconds + 1});
    }
    return error;
}

int linux_child_core_apply(const platform::ProgramLimits& limits)
{
    if (limits.m_core == 0)
        return 0;
    if (limits.m_core > CPU_SETSIZE)
        return EINVAL;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(limits.m_core - 1, &one);
    return g_linux_program_calls.sched_setaffinity(0, sizeof one, &one) == 0 ? 0 : errno;
}
