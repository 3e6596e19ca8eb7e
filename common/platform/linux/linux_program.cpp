// Program execution on Linux: the child started as given and waited for, its termination from
// the tick handler, and the end of every process it left behind.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <time.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/platform/linux/linux_error_codes.h"
#include "common/platform/linux/linux_program.h"
#include "common/platform/linux/linux_terminal.h"
#include "common/platform/linux/linux_test_hooks.h"
#include "common/platform/linux/linux_tick_source.h"
#include "common/platform/platform.h"

extern char** environ;

namespace {

volatile pid_t g_child = 0;
volatile bool g_child_terminated = false;
platform::ProgramEnd g_last_end = {};
volatile sig_atomic_t g_terminate_pending = 0;
volatile uint32_t g_terminate_requests = 0;
volatile uint8_t g_last_terminate_code = 0;
bool g_child_ever_started = false;

// The child's arguments: its path, then the words of the tail (at most 128 of 255 bytes).
char g_words[256];
char* g_argv[130];

void posix_ignore_interrupt(int) {}

// Asked from outside to end (the judging script's own time-out, a terminal that hung up):
// the child and everything it started end with this program, and the terminal is put back.
constexpr int END_REQUESTS[] = { SIGTERM, SIGHUP };
constexpr int END_REQUEST_COUNT = sizeof END_REQUESTS / sizeof END_REQUESTS[0];
volatile sig_atomic_t g_end_request = 0;

void posix_on_end_request(int signal)
{
    g_end_request = signal;
    pid_t child = g_child;
    if (child > 0)
        kill(child, SIGKILL);
}

struct EndRequestHandling {
    struct sigaction m_before[END_REQUEST_COUNT];
    sigset_t m_mask_before;
};

// Catches the end requests, held back until the child's id is known; a request that was
// ignored when this program started (nohup) stays ignored.
void posix_catch_end_requests(EndRequestHandling& handling)
{
    sigset_t requests;
    sigemptyset(&requests);
    struct sigaction catcher = {};
    catcher.sa_handler = posix_on_end_request;
    sigemptyset(&catcher.sa_mask);
    for (int at = 0; at < END_REQUEST_COUNT; ++at) {
        sigaddset(&requests, END_REQUESTS[at]);
        sigaction(END_REQUESTS[at], nullptr, &handling.m_before[at]);
        if (handling.m_before[at].sa_handler != SIG_IGN)
            sigaction(END_REQUESTS[at], &catcher, nullptr);
    }
    sigprocmask(SIG_BLOCK, &requests, &handling.m_mask_before);
}

void posix_deliver_end_requests(const EndRequestHandling& handling)
{
    sigprocmask(SIG_SETMASK, &handling.m_mask_before, nullptr);
}

void posix_release_end_requests(const EndRequestHandling& handling)
{
    for (int at = 0; at < END_REQUEST_COUNT; ++at)
        sigaction(END_REQUESTS[at], &handling.m_before[at], nullptr);
}

[[noreturn]] void posix_end_as_requested(int signal)
{
    linux_end_descendants();
    linux_terminal_restore();
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// Words are split at bytes of code 32 or less, as a DOS program splits its own tail.
void posix_build_arguments(const char* path, const char* tail, uint8_t tail_length)
{
    int count = 0;
    g_argv[count++] = const_cast<char*>(path);
    size_t used = 0;
    for (uint8_t at = 0; at < tail_length;) {
        while (at < tail_length && static_cast<unsigned char>(tail[at]) <= 32)
            ++at;
        if (at == tail_length)
            break;
        g_argv[count++] = g_words + used;
        while (at < tail_length && static_cast<unsigned char>(tail[at]) > 32)
            g_words[used++] = tail[at++];
        g_words[used++] = '\0';
    }
    g_argv[count] = nullptr;
}

int64_t posix_now_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint32_t posix_ms_of(const timeval& time)
{
    return static_cast<uint32_t>(time.tv_sec * 1000 + time.tv_usec / 1000);
}

// How the child ended, from its wait status and resource use.
void posix_note_end(int status, const rusage& usage, int64_t started_ms)
{
    g_last_end.m_wall_ms = static_cast<uint32_t>(posix_now_ms() - started_ms);
    g_last_end.m_cpu_ms = posix_ms_of(usage.ru_utime) + posix_ms_of(usage.ru_stime);
    g_last_end.m_peak_kib = static_cast<uint32_t>(usage.ru_maxrss);
    if (WIFEXITED(status)) {
        g_last_end.m_kind = platform::ProgramEndKind::exited;
        g_last_end.m_exit_code = static_cast<uint8_t>(WEXITSTATUS(status));
    } else if (g_child_terminated) {
        g_last_end.m_kind = platform::ProgramEndKind::terminated;
    } else {
        g_last_end.m_kind = platform::ProgramEndKind::signalled;
        g_last_end.m_signal = static_cast<uint8_t>(WTERMSIG(status));
    }
}

// Waits for the end of the child without reaping it, so its process id cannot be reused
// while the tick handler may still send it a signal; then reaps it with the ticks held back.
void posix_wait_for(pid_t child, int64_t started_ms)
{
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    linux_tick_source_hold();
    int status = 0;
    rusage usage = {};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    g_child = 0;
    linux_tick_source_resume();
    posix_note_end(status, usage, started_ms);
}

// Kills every child of this process listed now; returns how many there were.
int posix_kill_children()
{
    char name[64];
    snprintf(name, sizeof name, "/proc/self/task/%d/children", static_cast<int>(getpid()));
    int list = open(name, O_RDONLY | O_CLOEXEC);
    if (list < 0)
        return 0;
    int killed = 0;
    long pid = 0;
    char buffer[4096];
    for (ssize_t got; (got = read(list, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got; ++at) {
            if (buffer[at] >= '0' && buffer[at] <= '9') {
                pid = pid * 10 + (buffer[at] - '0');
            } else if (pid > 0) {
                kill(static_cast<pid_t>(pid), SIGKILL);
                ++killed;
                pid = 0;
            }
        }
    }
    if (pid > 0) {
        kill(static_cast<pid_t>(pid), SIGKILL);
        ++killed;
    }
    close(list);
    return killed;
}

}  // namespace

// Orphans of the child's descendants come to this process (it is their subreaper), so each
// round kills every child there is and reaps one; whatever a killed process left running
// becomes a child in turn, until none is left.
void linux_end_descendants()
{
    if (!g_child_ever_started)
        return;
    for (;;) {
        if (posix_kill_children() == 0)
            break;
        int status;
        if (waitpid(-1, &status, 0) < 0 && errno == ECHILD)
            break;
    }
    int status;
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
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

uint16_t program_execute(const char* path, const char* tail, uint8_t tail_length)
{
    g_last_end = ProgramEnd{};
    g_child_terminated = false;
    int64_t started_ms = posix_now_ms();
    posix_build_arguments(path, tail, tail_length);
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    linux_tick_source_hold();
    if (g_terminate_pending) {
        g_terminate_pending = 0;
        linux_tick_source_resume();
        g_last_end.m_kind = ProgramEndKind::terminated;
        return 0;
    }
    // A Ctrl-C at the terminal goes to the whole process group: while the child runs, it is
    // the child's to handle, and this program goes on when the child has ended.
    struct sigaction ignore_interrupt = {};
    struct sigaction interrupt_before;
    ignore_interrupt.sa_handler = posix_ignore_interrupt;
    sigemptyset(&ignore_interrupt.sa_mask);
    sigaction(SIGINT, &ignore_interrupt, &interrupt_before);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGALRM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    EndRequestHandling end_requests;
    posix_catch_end_requests(end_requests);
    pid_t child = 0;
    int error = posix_spawn(&child, path, nullptr, &attributes, g_argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        posix_deliver_end_requests(end_requests);
        posix_release_end_requests(end_requests);
        if (g_end_request)
            posix_end_as_requested(g_end_request);
        sigaction(SIGINT, &interrupt_before, nullptr);
        linux_tick_source_resume();
        g_last_end.m_start_error = linux_error_code(error, path);
        return g_last_end.m_start_error;
    }
    g_child_ever_started = true;
    g_child = child;
    posix_deliver_end_requests(end_requests);
    linux_tick_source_resume();

    posix_wait_for(child, started_ms);
    if (g_end_request)
        posix_end_as_requested(g_end_request);
    // Ended before a Ctrl-C can end this program, so nothing the child started outlives it.
    linux_end_descendants();
    posix_release_end_requests(end_requests);
    if (g_end_request)
        posix_end_as_requested(g_end_request);
    sigaction(SIGINT, &interrupt_before, nullptr);
    return 0;
}

void program_terminate(uint8_t return_code)
{
    g_terminate_requests = g_terminate_requests + 1;
    g_last_terminate_code = return_code;
    // A signal cannot carry the return code; the child's end is what counts.
    pid_t child = g_child;
    if (child > 0) {
        g_child_terminated = true;
        kill(child, SIGKILL);
    } else {
        g_terminate_pending = 1;
    }
}

void program_end_leftovers()
{
    linux_end_descendants();
    linux_terminal_restore();
}

ProgramEnd program_last_end() { return g_last_end; }

}  // namespace platform
