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

void posix_limit(int resource, rlim_t value)
{
    if (value == 0)
        return;
    struct rlimit limit = {value, value};
    g_linux_program_calls.setrlimit(resource, &limit);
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
void posix_no_higher_priority()
{
    struct rlimit none = {0, 0};
    g_linux_program_calls.setrlimit(RLIMIT_RTPRIO, &none);
    g_linux_program_calls.setrlimit(RLIMIT_NICE, &none);
}

// Queued signals and POSIX message queues are counted for the user across the machine, and
// bounded by the limit of the process that would queue them: the program's, small, so that it
// cannot take what its user shares with the runners beside it (a runner whose tick clock finds
// no room for its signal cannot start).
constexpr rlim_t PROGRAM_SIGNALS_QUEUED = 128;
constexpr rlim_t PROGRAM_QUEUE_BYTES = 131072;

// A limit of at most value, soft and hard; one that is lower already stays.
void posix_at_most(int resource, rlim_t value)
{
    struct rlimit found = {RLIM_INFINITY, RLIM_INFINITY};
    g_linux_program_calls.getrlimit(resource, &found);
    rlim_t hard = found.rlim_max < value ? found.rlim_max : value;
    struct rlimit limit = {found.rlim_cur < hard ? found.rlim_cur : hard, hard};
    g_linux_program_calls.setrlimit(resource, &limit);
}

void posix_small_shared_limits()
{
    posix_at_most(RLIMIT_SIGPENDING, PROGRAM_SIGNALS_QUEUED);
    posix_at_most(RLIMIT_MSGQUEUE, PROGRAM_QUEUE_BYTES);
}

}  // namespace

void linux_child_limits_apply(const platform::ProgramRequest& request)
{
    const platform::ProgramLimits& limits = request.m_limits;
    posix_first_to_go();
    posix_no_higher_priority();
    posix_small_shared_limits();
    if (!linux_box_group_entered()) {
        posix_limit(RLIMIT_AS, static_cast<rlim_t>(limits.m_memory_kib) * 1024);
        // Counted for the user across the machine: a limit for a user of the child's own only.
        if (request.m_user.m_switch)
            posix_limit(RLIMIT_NPROC, limits.m_processes);
    }
    posix_limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.m_output_kib) * 1024);
    // Each process is held to the whole seconds above the CPU limit (SIGXCPU, and SIGKILL a
    // second later): where neither a group nor /proc counts the box's CPU time, that is the
    // limit; where the runner ends the run at the limit itself, a second more.
    if (limits.m_cpu_ms != 0) {
        bool counted = linux_box_group_entered() || linux_processes_cpu_countable();
        const rlim_t seconds = (static_cast<rlim_t>(limits.m_cpu_ms) + 999) / 1000 + (counted ? 1 : 0);
        struct rlimit cpu = {seconds, seconds + 1};
        g_linux_program_calls.setrlimit(RLIMIT_CPU, &cpu);
    }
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
