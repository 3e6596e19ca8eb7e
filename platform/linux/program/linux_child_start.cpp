// The contestant's program on Linux: a clean start, whatever the runner had set for itself or
// inherited from the judging script.
#include "platform/linux/program/linux_child_start.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/box/linux_box_group.h"
#include "platform/linux/linux_syscalls.h"
#include "platform/linux/program/linux_child_capabilities.h"
#include "platform/linux/program/linux_child_filter.h"
#include "platform/linux/program/linux_child_limits.h"
#include "platform/linux/program/linux_child_user.h"

namespace {

// The kernel's own signal action: the C library refuses to touch the signals it keeps for
// itself (32 and 33), which a program can still inherit ignored.
struct KernelSignalAction {
    void (*m_handler)(int);
    unsigned long m_flags;
    void (*m_restorer)();
    unsigned long m_mask;
};
constexpr int LAST_SIGNAL = 64;

// The program's environment: the runner's own, but for the runner's settings (HOURVANE_*),
// which name the judge's records and the folders it hides; the rest reaches the program as it
// is. Entries beyond the room are left out.
constexpr int ENVIRONMENT_MOST = 65536;
char* g_program_environment[ENVIRONMENT_MOST + 1];

char** posix_program_environment(char** environment)
{
    int kept = 0;
    for (char** entry = environment; entry != nullptr && *entry != nullptr && kept < ENVIRONMENT_MOST; ++entry)
        if (strncmp(*entry, "HOURVANE_", 9) != 0)
            g_program_environment[kept++] = *entry;
    g_program_environment[kept] = nullptr;
    return g_program_environment;
}

// Every descriptor above 2 is closed at the exec, the report pipe among them.
void posix_close_on_exec_above_standard(int report)
{
    g_linux_syscalls.fcntl(report, F_SETFD, FD_CLOEXEC);
    if (g_linux_program_calls.close_range(3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0)
        return;
    // Older kernels: the descriptors are closed one by one, up to the limit of this process.
    long last = sysconf(_SC_OPEN_MAX);
    for (int descriptor = 3; descriptor < last; ++descriptor)
        if (descriptor != report)
            g_linux_syscalls.close(descriptor);
}

// A program that has no terminal to share with the runner leads a session of its own. The
// kernel then weighs all of the session's processes together as one against the runner and
// the keeper (its autogroup), so that thousands of busy threads cannot hold back the tick that
// ends them, nor the kill, where the runner gets no real-time policy. A program on the
// runner's controlling terminal stays in the runner's session and process group: Ctrl-C
// reaches it, and it can open /dev/tty. The kernel answers ENXIO for no terminal at all.
void posix_own_session_without_terminal()
{
    int terminal = g_linux_syscalls.open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (terminal >= 0)
        g_linux_syscalls.close(terminal);
    else if (errno == ENXIO)
        g_linux_program_calls.setsid();
}

}  // namespace

void linux_signals_default()
{
    KernelSignalAction default_action = {};
    default_action.m_handler = SIG_DFL;
    for (int signal = 1; signal <= LAST_SIGNAL; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            g_linux_program_calls.rt_sigaction(signal, &default_action, sizeof default_action.m_mask);
}

pid_t linux_child_spawn(const LinuxChildStart& start)
{
    // The child runs on this stack below the caller's frame while the caller waits.
    pid_t child = vfork();
    if (child == 0)
        linux_child_run(start);
    return child;
}

void linux_child_run(const LinuxChildStart& start)
{
    if (start.m_reset_signals)
        linux_signals_default();
    sigset_t none;
    sigemptyset(&none);
    g_linux_syscalls.sigprocmask(SIG_SETMASK, &none, nullptr);
    posix_close_on_exec_above_standard(start.m_report);
    if (start.m_enter_group && !linux_box_group_enter()) {
        LinuxChildReport missed = {LinuxChildReport::group_missed, errno, 0, 0};
        ssize_t written = g_linux_syscalls.write(start.m_report, &missed, sizeof missed);
        (void)written;
    }
    posix_own_session_without_terminal();
    int limits_error = linux_child_limits_apply(*start.m_request);
    // In a box the keeper took the program's core before its filter, which refuses a change.
    int core_error = start.m_contained ? 0 : linux_child_core_apply(start.m_request->m_limits);
    if (!start.m_contained)
        linux_child_capabilities_bound();
    int error = linux_child_user_apply(start.m_request->m_user);
    if (error == 0)
        error = limits_error;
    if (error == 0)
        error = core_error;
    linux_child_capabilities_clear();
    // After the switch of user, which would clear it.
    if (start.m_die_with_parent)
        g_linux_program_calls.prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A kernel without seccomp filters still runs the program, unfiltered.
    if (!start.m_contained)
        (void)linux_child_filter_apply();
    if (error == 0) {
        g_linux_program_calls.execve(start.m_path, start.m_arguments, posix_program_environment(start.m_environment));
        error = errno;
    }
    LinuxChildReport report = {LinuxChildReport::start_failed, error, 0, 0};
    ssize_t written = g_linux_syscalls.write(start.m_report, &report, sizeof report);
    (void)written;
    _exit(127);
}
