// The child's box on Linux: the keeper, the first process of a PID namespace of its own.
//
// Nothing in the box sees a process outside it, so the program cannot signal, stop, trace or
// re-limit the runner; the first process of a namespace takes from inside only the signals it
// handles, so the program cannot end or stop the keeper either. The keeper dies with the runner
// (its parent death signal), and with the keeper the kernel kills the whole box: nothing
// outlives the run. The keeper itself kills and reaps the box when asked, so that the times of
// everything that ran in it are counted (processes the kernel ends with a dying keeper are not).
#include "platform/linux/box/linux_box.h"
#include "platform/linux/box/linux_box_group.h"
#include "platform/linux/box/linux_box_priority.h"
#include "platform/linux/box/linux_box_root_only.h"
#include "platform/linux/box/linux_box_subordinate.h"
#include "platform/linux/program/linux_child_capabilities.h"
#include "platform/linux/program/linux_child_filter.h"
#include "platform/linux/program/linux_child_limits.h"
#include "platform/linux/program/linux_child_user.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/box/linux_box_pieces.h"
#include "platform/linux/linux_syscalls.h"

namespace {

constexpr int KEEPER_FAILED = 126;

bool posix_write_file(const char* name, const char* text)
{
    int file = g_linux_syscalls.open(name, O_WRONLY | O_CLOEXEC, 0);
    if (file < 0)
        return false;
    size_t length = strlen(text);
    bool written = g_linux_syscalls.write(file, text, length) == static_cast<ssize_t>(length);
    g_linux_syscalls.close(file);
    return written;
}

// "id id 1\n": the one id mapped onto itself.
void posix_identity_map(char line[32], unsigned id)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id != 0);
    int at = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (int digit = count - 1; digit >= 0; --digit)
            line[at++] = digits[digit];
        line[at++] = ' ';
    }
    line[at++] = '1';
    line[at++] = '\n';
    line[at] = '\0';
}

// In a new user namespace the program keeps the caller's own user and group ids, so the files
// it writes belong to the caller as before.
bool posix_map_caller(uid_t user, gid_t group)
{
    // The process's own /proc files are writable by it only while it is dumpable.
    g_linux_program_calls.prctl(PR_SET_DUMPABLE, 1);
    char line[32];
    posix_identity_map(line, user);
    bool mapped = posix_write_file("/proc/self/uid_map", line);
    posix_identity_map(line, group);
    mapped = mapped && posix_write_file("/proc/self/setgroups", "deny") && posix_write_file("/proc/self/gid_map", line);
    g_linux_program_calls.prctl(PR_SET_DUMPABLE, 0);
    return mapped;
}

void posix_report(int report, int what, int value, uint32_t cpu_ms = 0, uint32_t peak_kib = 0)
{
    LinuxChildReport record = {what, value, cpu_ms, peak_kib};
    ssize_t written = g_linux_syscalls.write(report, &record, sizeof record);
    (void)written;
}

// A keeper made for a subordinate id waits, dumpable (as it was made), until the runner's
// newuidmap and newgidmap have written its map (they write only a dumpable process's): it is
// then the caller's own user, with the program's id mapped beside it.
bool posix_await_map(int command)
{
    char answer = LINUX_BOX_NOT_MAPPED;
    ssize_t got;
    while ((got = g_linux_syscalls.read(command, &answer, 1)) < 0 && errno == EINTR) {}
    g_linux_program_calls.prctl(PR_SET_DUMPABLE, 0);
    return got == 1 && answer == LINUX_BOX_MAPPED;
}

// The keeper's end, once nothing of the program runs: what a program of a subordinate id made
// in the working folder is opened to the caller, who may not read it otherwise.
[[noreturn]] void posix_done(const LinuxChildStart& start)
{
    if (linux_child_user_subordinate(start.m_request->m_user))
        linux_box_hand_back(start.m_request->m_user);
    _exit(0);
}

// Everything in the box but the keeper: the first process of a namespace is spared by kill(-1).
void posix_kill_box(int) { g_linux_program_calls.kill(-1, SIGKILL); }

// The first process of a namespace gets no signal at its default action from inside, nor any
// but SIGKILL and SIGSTOP from outside: a Ctrl-C at the terminal (its process group's too) does
// not reach it. It handles only the request to kill the box; the handlers it inherited from the
// runner go back to their defaults, as do ignored signals, so the program starts clean.
void posix_take_signals()
{
    linux_signals_default();
    struct sigaction kill_box = {};
    kill_box.sa_handler = posix_kill_box;
    sigemptyset(&kill_box.sa_mask);
    kill_box.sa_flags = SA_RESTART;
    g_linux_syscalls.sigaction(LINUX_BOX_KILL, &kill_box, nullptr);
    sigset_t none;
    sigemptyset(&none);
    g_linux_syscalls.sigprocmask(SIG_SETMASK, &none, nullptr);
}

uint32_t posix_ms_of(const timeval& time) { return static_cast<uint32_t>(time.tv_sec * 1000 + time.tv_usec / 1000); }

// Waits for the program's end, reaping the orphans of the box on the way, so they hold no ids.
// A keeper that cannot wait does not leave the program running unwatched, nor report an end it
// did not see: it kills the box, and the program's end is that kill.
int posix_wait_for(pid_t program)
{
    int status = 0;
    for (;;) {
        pid_t ended = g_linux_program_calls.waitpid(-1, &status, 0);
        // A program that its parent traces reports its stops here too: a stop is no end.
        if (ended == program && !WIFSTOPPED(status) && !WIFCONTINUED(status))
            return status;
        if (ended < 0 && errno != EINTR) {
            posix_kill_box(0);
            return SIGKILL;
        }
    }
}

// Once the box is empty, the times of everything that ran in it are the keeper's children's:
// every process of the box was reaped in it or by it.
void posix_report_usage(int report, int what, int value)
{
    rusage usage = {};
    g_linux_program_calls.getrusage(RUSAGE_CHILDREN, &usage);
    posix_report(report, what, value, posix_ms_of(usage.ru_utime) + posix_ms_of(usage.ru_stime),
        static_cast<uint32_t>(usage.ru_maxrss));
}

void posix_empty_box(int report)
{
    posix_kill_box(0);
    while (g_linux_program_calls.waitpid(-1, nullptr, 0) >= 0 || errno == EINTR) {}
    posix_report_usage(report, LinuxChildReport::usage, 0);
}

// Every process of the box descends from the keeper: without a child, the box is empty.
bool posix_box_empty()
{
    siginfo_t info = {};
    return g_linux_program_calls.waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

// Whether the program runs as uid 0: the keeper is (a runner of root's, or a user namespace
// that maps uid 0), and the program keeps its user.
bool posix_runs_as_root(const LinuxChildStart& start) { return getuid() == 0 && !start.m_request->m_user.m_switch; }

// The namespaces beside the PID one and the view of the file system; what could not be made is
// reported, and with HOURVANE_REQUIRE_BOX the program is then not started.
void posix_furnish(const LinuxChildStart& start, unsigned long made)
{
    const platform::BoxRequest& box = start.m_request->m_box;
    uint32_t missing = linux_box_enter_namespaces(box, made, CLONE_NEWIPC | CLONE_NEWNS);
    if ((missing & LINUX_BOX_MOUNTS) == 0)
        missing |= linux_box_make_view(start.m_path, box);
    // A program that runs as uid 0 reads what root owns without any capability.
    if (posix_runs_as_root(start) && ((missing & LINUX_BOX_MOUNTS) != 0 || !linux_box_cover_root_only()))
        missing |= LINUX_BOX_ROOT_ONLY;
    // While the network namespace's maker finishes: the program's bounds of capabilities and
    // its filter, which the keeper shares from here on (it needs none of what they take).
    linux_child_capabilities_bound();
    // The program's core, which the keeper shares from here on (the view was made on any), set
    // before the filter, which refuses a change of cores.
    if (int error = linux_child_core_apply(start.m_request->m_limits)) {
        posix_report(start.m_report, LinuxChildReport::start_failed, error);
        _exit(KEEPER_FAILED);
    }
    (void)linux_child_filter_apply();
    // Last: the maker has had the time of the view to make it. The slot's namespace is looked
    // into through the box's own /proc, which shows the keeper's namespace and nothing of the
    // machine's; a uid 0 program could write the namespace's settings through any other.
    bool own_proc = (missing & (LINUX_BOX_MOUNTS | LINUX_BOX_PROC)) == 0;
    bool joined = (linux_box_namespace_flags(box) & CLONE_NEWNET) != 0 && own_proc && linux_box_network_slot_join();
    if (!joined)
        missing |= linux_box_enter_namespaces(box, made, CLONE_NEWNET);
    if (missing == 0)
        return;
    posix_report(start.m_report, LinuxChildReport::box_missing, static_cast<int>(missing));
    if (box.m_required)
        _exit(KEEPER_FAILED);
}

// The box's group holds everything the program starts; without it, the per-process limits. The
// runner makes the group and moves the keeper into it while the keeper furnishes the box, and
// says when it is done: one byte on the command pipe, GROUP_ENTERED or GROUP_MISSED (also where
// no group could be made). End of file is the runner's request to end the box before the
// program started.
void posix_await_group(int command)
{
    char answer = LINUX_BOX_GROUP_MISSED;
    ssize_t got;
    while ((got = g_linux_syscalls.read(command, &answer, 1)) < 0 && errno == EINTR) {}
    if (got != 1)
        _exit(KEEPER_FAILED);
    linux_box_group_note_entered(answer == LINUX_BOX_GROUP_ENTERED);
}

[[noreturn]] void posix_keep(LinuxBoxKind kind, const LinuxChildStart& start, const LinuxBoxPipes& pipes, uid_t user,
    gid_t group, unsigned long made)
{
    g_linux_syscalls.close(pipes.m_report_read);
    g_linux_syscalls.close(pipes.m_command_write);
    if (kind == LinuxBoxKind::user_namespace && linux_child_user_subordinate(start.m_request->m_user)) {
        if (!posix_await_map(pipes.m_command_read)) {
            posix_report(start.m_report, LinuxChildReport::start_failed, EPERM);
            _exit(KEEPER_FAILED);
        }
    } else if (kind == LinuxBoxKind::user_namespace && !posix_map_caller(user, group)) {
        posix_report(start.m_report, LinuxChildReport::box_refused, errno);
        _exit(KEEPER_FAILED);
    }
    g_linux_program_calls.prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The runner may have died before the death signal was asked for: then nobody holds the
    // other end of the report pipe any more.
    pollfd reader_gone = {start.m_report, POLLOUT, 0};
    if (g_linux_program_calls.poll(&reader_gone, 1, 0) == 1 && (reader_gone.revents & POLLERR) != 0)
        _exit(KEEPER_FAILED);
    posix_take_signals();
    linux_priority_raise();
    posix_furnish(start, made);
    posix_await_group(pipes.m_command_read);

    LinuxChildStart clean = start;
    clean.m_reset_signals = false;
    clean.m_die_with_parent = false;
    clean.m_contained = true;
    pid_t program = linux_child_spawn(clean);
    if (program < 0) {
        posix_report(start.m_report, LinuxChildReport::start_failed, errno);
        _exit(KEEPER_FAILED);
    }
    int status = posix_wait_for(program);
    // The usual case, a program that left nothing: the runner need not ask for the box's end.
    if (posix_box_empty()) {
        posix_report_usage(start.m_report, LinuxChildReport::ended_alone, status);
        posix_done(start);
    }
    posix_report(start.m_report, LinuxChildReport::ended, status);
    char nothing;
    while (g_linux_syscalls.read(pipes.m_command_read, &nothing, 1) != 0 && errno == EINTR) {}
    posix_empty_box(start.m_report);
    posix_done(start);
}

}  // namespace

pid_t linux_box_start(LinuxBoxKind kind, const LinuxChildStart& start, const LinuxBoxPipes& pipes)
{
    unsigned long flags = CLONE_NEWPID | SIGCHLD;
    if (kind == LinuxBoxKind::user_namespace)
        flags |= CLONE_NEWUSER;
    uid_t user = geteuid();
    gid_t group = getegid();
    // A fork into the new namespaces: the child returns 0 on this same stack. All of them at
    // once, the usual case; where the system refuses that, the PID namespace alone, and the
    // keeper makes the others it can one by one. The network namespace, the costliest for the
    // kernel to make, is made beside the keeper (by a maker of the runner's, or by the keeper
    // itself while the runner makes the group), never in this call.
    unsigned long wanted = linux_box_namespace_flags(start.m_request->m_box);
    unsigned long made = flags | (wanted & ~static_cast<unsigned long>(CLONE_NEWNET));
    if (kind == LinuxBoxKind::pid_namespace && (wanted & CLONE_NEWNET) != 0
        && !linux_box_network_slot_take(start.m_request->m_box))
        linux_box_network_prepare();
    // The keeper of a subordinate id is made dumpable, for the tools that write its map.
    bool subordinate = kind == LinuxBoxKind::user_namespace && linux_child_user_subordinate(start.m_request->m_user);
    if (subordinate)
        g_linux_program_calls.prctl(PR_SET_DUMPABLE, 1);
    long keeper = g_linux_program_calls.clone(made, nullptr);
    if (keeper < 0) {
        made = flags;
        keeper = g_linux_program_calls.clone(made, nullptr);
    }
    if (keeper == 0)
        posix_keep(kind, start, pipes, user, group, made);
    int saved = errno;
    if (subordinate)
        g_linux_program_calls.prctl(PR_SET_DUMPABLE, 0);
    if (subordinate && keeper > 0)
        (void)linux_box_map_subordinate(static_cast<pid_t>(keeper), start.m_request->m_user, pipes.m_command_write);
    linux_box_network_handed_over();
    if (keeper < 0)
        linux_box_network_end();
    errno = saved;
    return static_cast<pid_t>(keeper);
}
