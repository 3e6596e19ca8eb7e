// Program execution on Linux: the child started in its box and waited for, its termination
// from the tick handler, and the end of every process it left behind.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/linux/box/linux_box.h"
#include "platform/linux/box/linux_box_group.h"
#include "platform/linux/box/linux_box_pieces.h"
#include "platform/linux/box/linux_box_priority.h"
#include "platform/linux/linux_end_requests.h"
#include "platform/linux/linux_error_codes.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_syscalls.h"
#include "platform/linux/linux_test_hooks.h"
#include "platform/linux/pc/linux_terminal.h"
#include "platform/linux/pc/linux_tick_source.h"
#include "platform/linux/program/linux_child_start.h"
#include "platform/linux/program/linux_leftovers.h"
#include "platform/linux/program/linux_processes_cpu.h"
#include "platform/linux/program/linux_program.h"
#include "platform/program.h"

extern char** environ;

namespace {

// The process the tick handler ends while the child runs: the box's keeper, or the child
// itself without a box. 0 once the child has ended.
volatile pid_t g_child = 0;
volatile bool g_child_boxed = false;
// The box of the last child, kept until what the child left is ended.
volatile pid_t g_keeper = 0;
// A keeper that has reported the box empty and is ending by itself, not yet reaped.
volatile pid_t g_keeper_ending = 0;
int g_box_report = -1;
int g_box_command = -1;
// How long a keeper asked to kill its box may take before it is killed itself.
constexpr int KEEPER_GRACE_MS = 500;
constexpr int KEEPER_EMPTYING_MS = 5000;
volatile bool g_child_terminated = false;
volatile sig_atomic_t g_terminate_pending = 0;
volatile uint32_t g_terminate_requests = 0;
volatile uint8_t g_last_terminate_code = 0;
// This program is the subreaper of what an unboxed child left.
volatile bool g_subreaper = false;

// What the end of the run still counts, from program_run() to program_end_leftovers(): the
// resource use reaped so far, whether the box's group was entered by the keeper (or the
// unboxed child) or missed, and whether the runner ended the box because the group ran out of
// memory; the group's memory alarm while it is watched (the box is ended when it rings); the
// most CPU time its processes were seen to use where no group counted it.
struct Account {
    rusage m_usage;
    bool m_group_missed;
    bool m_memory_alarmed;
    int m_alarm_watched;
    uint32_t m_processes_cpu_ms;
};
Account g_account = {{}, false, false, -1, 0};

// The last child was ended by SIGINT: this program ends by it too at its exit.
bool g_interrupted = false;

// A path longer than a short string holds is never cut to another name.
constexpr size_t PATH_LIMIT = 255;

// One run: the child's arguments (its path, then the words of the tail: at most 128 of 255
// bytes), the kind of box to try, and where the end is noted.
struct Run {
    const platform::ProgramRequest& m_request;
    platform::ProgramEnd& m_end;
    LinuxBoxKind m_kind;
    char m_words[256];
    char* m_argv[130];
};

void posix_ignore_interrupt(int) {}

bool posix_separates_words(char character) { return static_cast<unsigned char>(character) <= 32; }

// Words are split at bytes of code 32 or less, as a DOS program splits its own tail.
void posix_build_arguments(Run& run)
{
    const char* tail = run.m_request.m_tail;
    uint8_t tail_length = run.m_request.m_tail_length;
    int count = 0;
    run.m_argv[count++] = const_cast<char*>(run.m_request.m_path);
    size_t used = 0;
    for (uint8_t at = 0; at < tail_length;) {
        while (at < tail_length && posix_separates_words(tail[at]))
            ++at;
        if (at == tail_length)
            break;
        run.m_argv[count++] = run.m_words + used;
        while (at < tail_length && !posix_separates_words(tail[at]))
            run.m_words[used++] = tail[at++];
        run.m_words[used++] = '\0';
    }
    run.m_argv[count] = nullptr;
}

int64_t posix_now_ms()
{
    timespec now = {};
    g_linux_pc_calls.clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint32_t posix_ms_of(const timeval& time) { return static_cast<uint32_t>(time.tv_sec * 1000 + time.tv_usec / 1000); }

// A start refused at the count of processes is told as such: EAGAIN's number would read as
// "not a program".
uint16_t posix_start_error(int error, const char* path = nullptr)
{
    return error == EAGAIN ? platform::TOO_MANY_PROCESSES : linux_error_code(error, path);
}

// The resource use seen so far: the child's, and what was reaped of what it left; the group's
// CPU time where it counted one (group: nullptr where it did not), which holds also what no
// process could report.
void posix_note_usage(platform::ProgramEnd& end, const LinuxGroupFigures* group)
{
    const rusage& usage = g_account.m_usage;
    end.m_cpu_ms = posix_ms_of(usage.ru_utime) + posix_ms_of(usage.ru_stime);
    if (group != nullptr && group->m_cpu_known && group->m_cpu_ms > end.m_cpu_ms)
        end.m_cpu_ms = group->m_cpu_ms;
    if (g_account.m_processes_cpu_ms > end.m_cpu_ms)
        end.m_cpu_ms = g_account.m_processes_cpu_ms;
    end.m_peak_kib = static_cast<uint32_t>(usage.ru_maxrss);
    if (group != nullptr)
        end.m_box_peak_kib = group->m_peak_kib;
}

// The box has ended: what its group saw goes into the end (the group goes at the release), and
// the end's figures are final. A group that ran out of memory ended the run, whatever the
// program's own end looked like once it was killed.
void posix_close_group(platform::ProgramEnd& end)
{
    bool in_group = linux_box_group_layout() != LinuxGroupLayout::none && !g_account.m_group_missed;
    bool counted = in_group && end.m_kind != platform::ProgramEndKind::not_started;
    LinuxGroupFigures group = counted ? linux_box_group_figures() : LinuxGroupFigures{};
    if (counted && (group.m_out_of_memory || g_account.m_memory_alarmed)) {
        end.m_memory_exceeded = true;
        if (end.m_kind != platform::ProgramEndKind::terminated) {
            end.m_kind = platform::ProgramEndKind::signalled;
            end.m_signal = SIGKILL;
        }
    }
    g_account.m_alarm_watched = -1;
    posix_note_usage(end, counted ? &group : nullptr);
}

void posix_note_status(platform::ProgramEnd& end, int status)
{
    if (WIFEXITED(status)) {
        end.m_kind = platform::ProgramEndKind::exited;
        end.m_exit_code = static_cast<uint8_t>(WEXITSTATUS(status));
    } else if (g_child_terminated) {
        end.m_kind = platform::ProgramEndKind::terminated;
    } else {
        end.m_kind = platform::ProgramEndKind::signalled;
        end.m_signal = static_cast<uint8_t>(WTERMSIG(status));
        g_interrupted = WTERMSIG(status) == SIGINT;
    }
}

void posix_hold_to_cpu_limit(uint32_t cpu_limit_ms);

// Waits for the child's end, looking at the CPU limit at every tick: a wait for a process
// resumes after the tick's signal, a poll does not. With no descriptor of the child (an old
// kernel), the poll wakes every few milliseconds to look.
void posix_wait_holding_to_cpu_limit(pid_t child, uint32_t cpu_limit_ms)
{
    int descriptor = g_linux_program_calls.pidfd_open(child);
    for (;;) {
        siginfo_t info = {};
        if (g_linux_program_calls.waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT | WNOHANG) != 0
            && errno != EINTR)
            break;
        if (info.si_pid == child)
            break;
        pollfd ended = {descriptor, POLLIN, 0};
        g_linux_program_calls.poll(&ended, descriptor >= 0 ? 1 : 0, descriptor >= 0 ? -1 : 10);
        posix_hold_to_cpu_limit(cpu_limit_ms);
    }
    if (descriptor >= 0)
        g_linux_syscalls.close(descriptor);
}

// Reaps a process of this program that the tick handler may signal: it is waited for without
// being reaped, so its id cannot be reused while a tick may still kill it; then reaped with the
// ticks held back, and forgotten.
int posix_reap_child(pid_t child, uint32_t cpu_limit_ms = 0)
{
    siginfo_t info;
    if (cpu_limit_ms != 0)
        posix_wait_holding_to_cpu_limit(child, cpu_limit_ms);
    while (g_linux_program_calls.waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0
        && errno == EINTR) {}
    linux_tick_source_hold();
    int status = 0;
    rusage usage = {};
    // A traced child reports its stops as well; only its end is taken.
    for (;;) {
        pid_t reaped = g_linux_program_calls.wait4(child, &status, 0, &usage);
        if (reaped < 0 && errno != EINTR)
            break;
        if (reaped == child && !WIFSTOPPED(status) && !WIFCONTINUED(status))
            break;
    }
    if (g_child == child)
        g_child = 0;
    linux_tick_source_resume();
    linux_add_usage(&g_account.m_usage, usage);
    return status;
}

void posix_note_missing(platform::ProgramEnd& end, uint32_t pieces)
{
    linux_box_piece_words(pieces, end.m_box_missing, sizeof end.m_box_missing);
}

void posix_say(const char* line, int length)
{
    if (length <= 0)
        return;
    size_t size = static_cast<size_t>(length) < 512 ? static_cast<size_t>(length) : 511;
    ssize_t written = g_linux_syscalls.write(STDERR_FILENO, line, size);
    (void)written;
}

void posix_say_missing(const char* missing)
{
    char line[512];
    posix_say(line, snprintf(line, sizeof line, "%s: the box lacks: %s\n", program_invocation_short_name, missing));
}

// Without a PID namespace there is none of the others either.
void posix_say_unboxed(const char* missing)
{
    char line[512];
    posix_say(line,
        snprintf(line, sizeof line,
            "%s: no process namespace for the program: what it leaves running is ended by the slower path; the box "
            "lacks: %s\n",
            program_invocation_short_name, missing));
}

uint32_t posix_unboxed_missing(const platform::BoxRequest& box)
{
    uint32_t missing = LINUX_BOX_PROCESSES | LINUX_BOX_IPC | LINUX_BOX_MOUNTS;
    if (!box.m_network)
        missing |= LINUX_BOX_NETWORK;
    return missing;
}

// A process limit was asked for, and neither a group nor a user of the program's own can hold it.
void posix_say_processes_unheld()
{
    char line[200];
    int length = snprintf(line, sizeof line,
        "%s: no control group for the program, and it runs as the caller: its process limit is not held\n",
        program_invocation_short_name);
    ssize_t written = g_linux_syscalls.write(STDERR_FILENO, line, static_cast<size_t>(length));
    (void)written;
}

// The next kind of box to try when the system refused one.
LinuxBoxKind posix_weaker(LinuxBoxKind kind)
{
    return kind == LinuxBoxKind::pid_namespace ? LinuxBoxKind::user_namespace : LinuxBoxKind::none;
}

bool posix_box_refused(int error)
{
    return error == EPERM || error == EINVAL || error == ENOSPC || error == EUSERS || error == ENOSYS
        || error == EACCES;
}

// The group of the run, with its memory alarm watched.
LinuxGroupLayout posix_make_group(const platform::ProgramRequest& request)
{
    const platform::ProgramLimits& limits = request.m_limits;
    LinuxGroupLayout layout = linux_box_group_make(limits.m_memory_kib, limits.m_processes,
        request.m_box.m_slot_group != nullptr ? request.m_box.m_slot_group : "");
    g_account.m_alarm_watched = linux_box_group_memory_alarm();
    if (layout == LinuxGroupLayout::none && limits.m_processes != 0 && !request.m_user.m_switch)
        posix_say_processes_unheld();
    return layout;
}

// Starts the child, in the strongest box the system allows; -1 with errno when it cannot. A
// child without a box enters the run's group itself.
pid_t posix_start(Run& run, const LinuxChildStart& start, const LinuxBoxPipes& pipes)
{
    while (run.m_kind != LinuxBoxKind::none) {
        pid_t keeper = linux_box_start(run.m_kind, start, pipes);
        if (keeper >= 0) {
            g_child_boxed = true;
            return keeper;
        }
        if (!posix_box_refused(errno))
            return -1;
        run.m_kind = posix_weaker(run.m_kind);
    }
    posix_note_missing(run.m_end, posix_unboxed_missing(run.m_request.m_box));
    if (run.m_request.m_box.m_required) {
        errno = 0;
        return 0;
    }
    posix_say_unboxed(run.m_end.m_box_missing);
    g_subreaper = true;
    linux_leftovers_prepare();
    LinuxChildStart unboxed = start;
    unboxed.m_reset_signals = true;
    unboxed.m_die_with_parent = true;
    unboxed.m_enter_group = posix_make_group(run.m_request) != LinuxGroupLayout::none;
    g_child_boxed = false;
    return linux_child_spawn(unboxed);
}

enum class Reading { record, end, timed_out };

void posix_on_memory_alarm();

// The next record on the report pipe; at its end everything that could write is gone. A
// timeout_ms of -1 waits for ever; with hurry, the timeout counts only once it is set (a child
// asked to end that has not reported within the grace is given up on). A group that could not
// be entered is noted on the way, and the group's memory alarm is answered.
// Ends the child as the tick guard ends it (a time limit) once the box has used CPU_LIMIT_MS,
// all its processes together: as its group counts it, or without one as /proc shows the
// processes under the keeper (under this program for a child without a box, whose orphans come
// back to it). Looked at whenever the wait wakes, at every tick.
void posix_hold_to_cpu_limit(uint32_t cpu_limit_ms)
{
    if (cpu_limit_ms == 0 || g_child_terminated)
        return;
    uint32_t used_ms = 0;
    bool counted = linux_box_group_cpu_ms(used_ms);
    if (!counted && g_child > 0) {
        pid_t root = g_child_boxed ? g_keeper : getpid();
        counted = linux_processes_cpu_ms(root, used_ms);
        if (counted)
            g_account.m_processes_cpu_ms = used_ms;
    }
    if (counted && used_ms >= cpu_limit_ms)
        platform::program_terminate(1);
}

Reading posix_read_report(int report, LinuxChildReport* record, int timeout_ms, const volatile bool* hurry = nullptr,
    uint32_t cpu_limit_ms = 0)
{
    // Counted from the first look with hurry set; the ticks interrupt the wait all the time.
    int64_t deadline_ms = -1;
    for (;;) {
        pollfd readable[2] = {{report, POLLIN, 0}, {g_account.m_alarm_watched, POLLIN, 0}};
        int wait_ms = -1;
        if (timeout_ms >= 0 && (hurry == nullptr || *hurry)) {
            if (deadline_ms < 0)
                deadline_ms = posix_now_ms() + timeout_ms;
            int64_t left_ms = deadline_ms - posix_now_ms();
            wait_ms = left_ms > 0 ? static_cast<int>(left_ms) : 0;
        }
        int ready = g_linux_program_calls.poll(readable, g_account.m_alarm_watched >= 0 ? 2 : 1, wait_ms);
        posix_hold_to_cpu_limit(cpu_limit_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Reading::timed_out;
        if (g_account.m_alarm_watched >= 0 && readable[1].revents != 0) {
            posix_on_memory_alarm();
            if (readable[0].revents == 0)
                continue;
        }
        ssize_t got = g_linux_syscalls.read(report, record, sizeof *record);
        if (got == static_cast<ssize_t>(sizeof *record) && record->m_what == LinuxChildReport::group_missed) {
            g_account.m_group_missed = true;
            continue;
        }
        if (got == static_cast<ssize_t>(sizeof *record))
            return Reading::record;
        if (got < 0 && errno == EINTR)
            continue;
        return Reading::end;
    }
}

// The group ran out of memory, and the kernel ended one process of it: the rest of the box is
// ended with it, as where the kernel ends the whole group.
void posix_on_memory_alarm()
{
    uint64_t count;
    ssize_t got = g_linux_syscalls.read(g_account.m_alarm_watched, &count, sizeof count);
    (void)got;
    g_account.m_alarm_watched = -1;
    g_account.m_memory_alarmed = true;
    linux_tick_source_hold();
    pid_t child = g_child;
    if (child > 0)
        g_linux_program_calls.kill(child, g_child_boxed ? LINUX_BOX_KILL : SIGKILL);
    linux_tick_source_resume();
}

// The child has ended: the tick handler no longer ends anything.
void posix_child_ended()
{
    linux_tick_source_hold();
    g_child = 0;
    linux_tick_source_resume();
}

void posix_note_box_usage(const LinuxChildReport& record)
{
    g_account.m_usage.ru_utime.tv_sec = record.m_cpu_ms / 1000;
    g_account.m_usage.ru_utime.tv_usec = record.m_cpu_ms % 1000 * 1000;
    g_account.m_usage.ru_maxrss = record.m_peak_kib;
}

// Ends the box of the last child. With counting, the keeper is asked to empty it and report the
// resource use of everything that ran in it; else (or when it does not answer) it is killed,
// and the kernel ends the rest at once.
void posix_end_box(bool counting)
{
    pid_t keeper = g_keeper;
    if (keeper <= 0)
        return;
    if (g_child == keeper)
        g_child = 0;
    // A keeper whose program left nothing has reported everything and ended by itself.
    bool emptied = g_box_command < 0;
    if (counting && g_box_command >= 0) {
        g_linux_syscalls.close(g_box_command);
        g_box_command = -1;
        LinuxChildReport record = {};
        Reading reading;
        while ((reading = posix_read_report(g_box_report, &record, KEEPER_EMPTYING_MS)) == Reading::record) {
            if (record.m_what == LinuxChildReport::usage) {
                emptied = true;
                posix_note_box_usage(record);
                break;
            }
        }
    }
    if (!emptied)
        g_linux_program_calls.kill(keeper, SIGKILL);
    if (counting && emptied) {
        // It has reported the box empty and is ending: the kernel takes its namespaces apart
        // while the run is logged and reported, and linux_program_release() reaps it.
        g_keeper_ending = keeper;
    } else {
        int status;
        rusage usage = {};
        while (g_linux_program_calls.wait4(keeper, &status, 0, &usage) < 0 && errno == EINTR) {}
        linux_box_network_end();
        // A keeper that could not report (killed, or too slow on a busy core): its own figures
        // hold what it reaped, also what the kernel ended with it.
        if (!emptied && g_account.m_usage.ru_maxrss == 0)
            linux_add_usage(&g_account.m_usage, usage);
    }
    g_keeper = 0;
    if (g_box_command >= 0)
        g_linux_syscalls.close(g_box_command);
    if (g_box_report >= 0)
        g_linux_syscalls.close(g_box_report);
    g_box_command = -1;
    g_box_report = -1;
}

void posix_not_started(platform::ProgramEnd& end, uint16_t code)
{
    end.m_kind = platform::ProgramEndKind::not_started;
    end.m_start_error = code;
}

// How the memory limit is held: by the group, where the run entered one.
void posix_note_memory_limit(platform::ProgramEnd& end, uint32_t memory_limit_kib)
{
    if (memory_limit_kib == 0)
        return;
    bool in_group = linux_box_group_layout() != LinuxGroupLayout::none && !g_account.m_group_missed;
    end.m_memory_limit = in_group ? platform::MemoryLimitKind::box : platform::MemoryLimitKind::process;
}

// The keeper builds its box while the group is made and it is moved into it, and waits for the
// answer. A keeper the tick has ended by then reads nothing, and the write fails harmlessly.
void posix_admit_keeper(const platform::ProgramRequest& request, pid_t keeper, int command)
{
    LinuxGroupLayout layout = posix_make_group(request);
    g_account.m_group_missed = layout != LinuxGroupLayout::none && !linux_box_group_move(keeper);
    bool entered = layout != LinuxGroupLayout::none && !g_account.m_group_missed;
    char answer = entered ? LINUX_BOX_GROUP_ENTERED : LINUX_BOX_GROUP_MISSED;
    while (g_linux_syscalls.write(command, &answer, 1) < 0 && errno == EINTR) {}
}

enum class Outcome { ran, start_failed, box_refused, box_incomplete };

// The end of a child in a box, from the keeper's first report.
Outcome posix_wait_in_box(Run& run, uint16_t* start_error)
{
    platform::ProgramEnd& end = run.m_end;
    LinuxChildReport record = {};
    Reading reading;
    for (;;) {
        while ((reading = posix_read_report(
                    g_box_report, &record, KEEPER_GRACE_MS, &g_child_terminated, run.m_request.m_limits.m_cpu_ms))
            == Reading::timed_out)
            g_linux_program_calls.kill(g_keeper, SIGKILL);
        if (reading != Reading::record || record.m_what != LinuxChildReport::box_missing)
            break;
        posix_note_missing(end, static_cast<uint32_t>(record.m_value));
        if (run.m_request.m_box.m_required) {
            posix_end_box(false);
            return Outcome::box_incomplete;
        }
        posix_say_missing(end.m_box_missing);
    }
    posix_child_ended();
    if (reading == Reading::record && record.m_what == LinuxChildReport::box_refused) {
        posix_end_box(false);
        run.m_kind = posix_weaker(run.m_kind);
        return Outcome::box_refused;
    }
    if (reading == Reading::record && record.m_what == LinuxChildReport::start_failed) {
        *start_error = posix_start_error(record.m_value, run.m_request.m_path);
        return Outcome::start_failed;
    }
    if (reading == Reading::record) {
        posix_note_status(end, record.m_value);
        if (record.m_what == LinuxChildReport::ended_alone) {
            posix_note_box_usage(record);
            g_linux_syscalls.close(g_box_command);
            g_box_command = -1;
        }
    } else {
        // The keeper's end without a report: killed by the tick handler, or from outside.
        end.m_kind = g_child_terminated ? platform::ProgramEndKind::terminated : platform::ProgramEndKind::signalled;
        end.m_signal = g_child_terminated ? 0 : SIGKILL;
    }
    return Outcome::ran;
}

// The end of a child without a box: the report pipe closes at its exec, or tells why it failed.
Outcome posix_wait_unboxed(Run& run, pid_t child, int report, uint16_t* start_error)
{
    LinuxChildReport record = {};
    Reading reading = posix_read_report(report, &record, -1);
    if (reading == Reading::record && record.m_what == LinuxChildReport::start_failed) {
        posix_reap_child(child);
        *start_error = posix_start_error(record.m_value, run.m_request.m_path);
        return Outcome::start_failed;
    }
    posix_note_status(run.m_end, posix_reap_child(child, run.m_request.m_limits.m_cpu_ms));
    return Outcome::ran;
}

// One attempt to run the child: started, waited for until it has ended.
Outcome posix_run(Run& run, int64_t started_ms, uint16_t* start_error)
{
    int report[2];
    int command[2];
    if (g_linux_program_calls.pipe2(report, O_CLOEXEC) != 0) {
        *start_error = linux_error_code(errno);
        return Outcome::start_failed;
    }
    if (g_linux_program_calls.pipe2(command, O_CLOEXEC) != 0) {
        *start_error = linux_error_code(errno);
        g_linux_syscalls.close(report[0]);
        g_linux_syscalls.close(report[1]);
        return Outcome::start_failed;
    }
    LinuxBoxPipes pipes = {report[0], report[1], command[0], command[1]};
    g_account.m_group_missed = false;
    g_account.m_memory_alarmed = false;
    g_account.m_processes_cpu_ms = 0;
    if (run.m_request.m_limits.m_cpu_ms != 0)
        linux_processes_cpu_start();
    linux_box_group_remove();
    linux_tick_source_hold();
    linux_end_requests_hold();
    LinuxChildStart start
        = {&run.m_request, run.m_request.m_path, run.m_argv, environ, report[1], false, false, false, false};
    run.m_end.m_box_missing[0] = '\0';
    pid_t child = posix_start(run, start, pipes);
    int start_errno = errno;
    // A box that lacks a piece, where the caller asked for it whole: nothing was started.
    if (child == 0) {
        g_linux_syscalls.close(report[0]);
        g_linux_syscalls.close(report[1]);
        g_linux_syscalls.close(command[0]);
        g_linux_syscalls.close(command[1]);
        linux_end_requests_deliver();
        linux_tick_source_resume();
        return Outcome::box_incomplete;
    }
    g_linux_syscalls.close(report[1]);
    g_linux_syscalls.close(command[0]);
    if (child > 0) {
        g_child = child;
        if (g_child_boxed) {
            g_keeper = child;
            g_box_report = report[0];
            g_box_command = command[1];
        }
    }
    linux_end_requests_deliver();
    linux_tick_source_resume();
    if (child > 0 && g_child_boxed)
        posix_admit_keeper(run.m_request, child, command[1]);
    if (child > 0)
        linux_box_group_sweep();
    if (child < 0) {
        g_linux_syscalls.close(report[0]);
        g_linux_syscalls.close(command[1]);
        *start_error = posix_start_error(start_errno);
        return Outcome::start_failed;
    }
    Outcome outcome;
    if (g_child_boxed) {
        outcome = posix_wait_in_box(run, start_error);
    } else {
        g_linux_syscalls.close(command[1]);
        outcome = posix_wait_unboxed(run, child, report[0], start_error);
        g_linux_syscalls.close(report[0]);
    }
    run.m_end.m_wall_ms = static_cast<uint32_t>(posix_now_ms() - started_ms);
    posix_note_usage(run.m_end, nullptr);
    return outcome;
}

// The end requests' undoing: the box is killed at once, and the terminal put back, as this
// program is about to end by the request.
void posix_on_end_request()
{
    linux_program_end_everything();
    linux_terminal_restore();
}

// At this program's exit: the last keeper reaped; a child ended by Ctrl-C has this program end
// by it too once its work is done, the convention by which a shell stops the judging script.
void posix_at_exit(uint8_t status)
{
    linux_program_release();
    if (status == 0 && g_interrupted)
        linux_end_by_signal(SIGINT);
}

// The run itself, into run.m_end.
void posix_execute(Run& run)
{
    platform::ProgramEnd& end = run.m_end;
    int64_t started_ms = posix_now_ms();
    if (strnlen(run.m_request.m_path, PATH_LIMIT + 1) > PATH_LIMIT) {
        posix_not_started(end, platform::PATH_NOT_FOUND);
        return;
    }
    posix_build_arguments(run);
    // Nothing the child starts can trace this program or read its memory.
    g_linux_program_calls.prctl(PR_SET_DUMPABLE, 0);
    linux_end_requests_catch(&posix_on_end_request);

    linux_tick_source_hold();
    if (g_terminate_pending) {
        g_terminate_pending = 0;
        linux_tick_source_resume();
        end.m_kind = platform::ProgramEndKind::terminated;
        return;
    }
    linux_tick_source_resume();
    // A Ctrl-C at the terminal goes to the whole process group: while the child runs, it is
    // the child's to handle, and this program goes on when the child has ended.
    struct sigaction ignore_interrupt = {};
    struct sigaction interrupt_before;
    ignore_interrupt.sa_handler = posix_ignore_interrupt;
    sigemptyset(&ignore_interrupt.sa_mask);
    g_linux_syscalls.sigaction(SIGINT, &ignore_interrupt, &interrupt_before);

    linux_priority_raise();
    uint16_t start_error = 0;
    Outcome outcome;
    while ((outcome = posix_run(run, started_ms, &start_error)) == Outcome::box_refused) {}
    g_linux_syscalls.sigaction(SIGINT, &interrupt_before, nullptr);
    if (outcome == Outcome::box_incomplete)
        posix_not_started(end, platform::BOX_INCOMPLETE);
    if (outcome == Outcome::start_failed)
        posix_not_started(end, start_error);
}

}  // namespace

// From a signal handler: the box is killed at once, as the runner is about to end.
void linux_program_end_everything()
{
    linux_box_network_kill();
    linux_program_release();
    posix_end_box(false);
    pid_t child = g_child;
    if (child > 0)
        g_linux_program_calls.kill(child, SIGKILL);
    if (g_subreaper)
        linux_leftovers_end(&g_account.m_usage);
    linux_box_group_remove();
}

void linux_program_release()
{
    pid_t keeper = g_keeper_ending;
    if (keeper > 0) {
        int saved = errno;
        while (g_linux_program_calls.waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {}
        errno = saved;
        g_keeper_ending = 0;
        linux_box_network_end();
    }
    if (g_keeper <= 0)
        linux_box_group_remove();
}

uint32_t linux_terminate_requests() { return g_terminate_requests; }
uint8_t linux_last_terminate_code() { return g_last_terminate_code; }

void linux_program_reset()
{
    g_terminate_pending = 0;
    g_terminate_requests = 0;
    g_last_terminate_code = 0;
}

namespace platform {

ProgramEnd program_run(const ProgramRequest& request)
{
    // A box that an earlier caller left without program_end_leftovers(), and what the last run
    // still held.
    posix_end_box(true);
    if (g_subreaper)
        linux_leftovers_end(&g_account.m_usage);
    linux_program_release();
    linux_process_at_exit(&posix_at_exit);
    g_account.m_usage = rusage{};
    g_child_terminated = false;
    g_interrupted = false;
    ProgramEnd end = {};
    Run run = {request, end, linux_box_first_kind(), {}, {}};
    posix_execute(run);
    posix_note_memory_limit(end, request.m_limits.m_memory_kib);
    return end;
}

void program_terminate(uint8_t return_code)
{
    g_terminate_requests = g_terminate_requests + 1;
    g_last_terminate_code = return_code;
    // A signal cannot carry the return code; the child's end is what counts.
    pid_t child = g_child;
    if (child > 0) {
        g_child_terminated = true;
        g_linux_program_calls.kill(child, g_child_boxed ? LINUX_BOX_KILL : SIGKILL);
    } else {
        g_terminate_pending = 1;
    }
}

void program_end_leftovers(ProgramEnd& end)
{
    posix_end_box(true);
    if (g_subreaper)
        linux_leftovers_end(&g_account.m_usage);
    posix_close_group(end);
    linux_priority_lower();
    linux_end_requests_release();
}

}  // namespace platform
