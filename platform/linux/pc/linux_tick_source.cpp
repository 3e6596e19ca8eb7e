// The timer tick on Linux: a POSIX timer on the monotonic clock (the interval timer where the
// user has no room for its queued signal) raises interrupt 08h as a
// signal on the program's one thread, at the PC's rate, without drift and without losing ticks.
#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/linux_scheduler_attributes.h"
#include "platform/linux/linux_syscalls.h"
#include "platform/linux/pc/linux_pc.h"
#include "platform/linux/pc/linux_tick_source.h"

namespace {

constexpr int TICK_SIGNAL = SIGALRM;
// The PC's timer: 1193182 Hz divided by 65536.
constexpr unsigned __int128 TIMER_HZ = 1193182;
constexpr unsigned __int128 TIMER_DIVISOR = 65536;
constexpr unsigned __int128 NANOSECONDS = 1000000000;

timer_t g_timer;
// Without room for the POSIX timer's queued signal (the user's RLIMIT_SIGPENDING filled, by
// programs of the same user beside this one): the interval timer, whose signal the kernel
// sends whatever the count of queued ones.
bool g_interval_timer = false;
bool g_running = false;
int64_t g_origin_ns = 0;
uint64_t g_ticks_raised = 0;

int g_hold_depth = 0;
sigset_t g_mask_before_hold;

int64_t posix_now_ns()
{
    timespec now = {};
    g_linux_pc_calls.clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Tick n falls due n * 65536 / 1193182 s after the origin: whole ticks since then.
uint64_t posix_ticks_due(int64_t now_ns)
{
    if (now_ns <= g_origin_ns)
        return 0;
    unsigned __int128 elapsed = static_cast<unsigned __int128>(now_ns - g_origin_ns);
    return static_cast<uint64_t>(elapsed * TIMER_HZ / (TIMER_DIVISOR * NANOSECONDS));
}

// Each deadline is computed from the origin, so rounding never adds up to drift. False, with
// errno, when the timer could not be armed.
bool posix_arm(uint64_t tick)
{
    unsigned __int128 step = static_cast<unsigned __int128>(tick) * TIMER_DIVISOR * NANOSECONDS;
    int64_t offset_ns = static_cast<int64_t>((step + TIMER_HZ - 1) / TIMER_HZ);
    int64_t deadline = g_origin_ns + offset_ns;
    if (g_interval_timer) {
        // Armed for the time left to the deadline; one already past is due at once.
        int64_t left_us = (deadline - posix_now_ns() + 999) / 1000;
        itimerval after = {};
        after.it_value.tv_sec = left_us > 0 ? left_us / 1000000 : 0;
        after.it_value.tv_usec = left_us > 0 ? left_us % 1000000 : 1;
        return setitimer(ITIMER_REAL, &after, nullptr) == 0;
    }
    itimerspec when = {};
    when.it_value.tv_sec = deadline / 1000000000;
    when.it_value.tv_nsec = deadline % 1000000000;
    return g_linux_pc_calls.timer_settime(g_timer, TIMER_ABSTIME, &when, nullptr) == 0;
}

void posix_stop_timer()
{
    if (g_interval_timer) {
        itimerval none = {};
        setitimer(ITIMER_REAL, &none, nullptr);
    } else {
        g_linux_pc_calls.timer_delete(g_timer);
    }
}

// Every tick that fell due since the last one is raised, also those that fell due while the
// signal was held back or the machine was busy.
void posix_on_tick(int)
{
    int saved_errno = errno;
    uint64_t due = posix_ticks_due(posix_now_ns());
    if (due > g_ticks_raised) {
        uint64_t count = due - g_ticks_raised;
        g_ticks_raised = due;
        linux_raise_ticks(static_cast<uint32_t>(count));
    }
    posix_arm(g_ticks_raised + 1);
    errno = saved_errno;
}

// A tick is an interrupt: when the machine is busy, the woken program should run at once, not
// after a busy neighbour's whole time slice. A short slice of the normal policy asks for that
// (kernels without the setting ignore it); the child does not inherit it.
void posix_ask_for_short_slices()
{
    SchedulerAttributes attributes = {};
    attributes.m_size = sizeof attributes;
    attributes.m_flags = SCHEDULER_RESET_ON_FORK;
    attributes.m_runtime = SCHEDULER_SHORT_SLICE_NS;
    g_linux_pc_calls.sched_setattr(&attributes);
}

}  // namespace

int linux_tick_source_start()
{
    if (g_running)
        return 0;
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = TICK_SIGNAL;
    g_interval_timer = false;
    if (g_linux_pc_calls.timer_create(CLOCK_MONOTONIC, &event, &g_timer) != 0) {
        if (errno != EAGAIN)
            return errno;
        g_interval_timer = true;
    }
    // The timer is not armed yet: no tick comes before the handler is in place.
    struct sigaction action = {};
    action.sa_handler = posix_on_tick;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Drawing on the terminal from the background must not stop the program.
    sigaddset(&action.sa_mask, SIGTTOU);
    // A tick that could not be caught would end this program; one never armed, or counted
    // from no origin, would keep no limit.
    timespec origin = {};
    if (g_linux_syscalls.sigaction(TICK_SIGNAL, &action, nullptr) != 0
        || g_linux_pc_calls.clock_gettime(CLOCK_MONOTONIC, &origin) != 0) {
        int error = errno;
        posix_stop_timer();
        return error;
    }
    g_origin_ns = static_cast<int64_t>(origin.tv_sec) * 1000000000 + origin.tv_nsec;
    g_ticks_raised = 0;
    if (!posix_arm(1)) {
        int error = errno;
        posix_stop_timer();
        return error;
    }
    g_running = true;
    posix_ask_for_short_slices();
    return 0;
}

void linux_tick_source_hold()
{
    if (g_hold_depth++ > 0)
        return;
    sigset_t tick;
    sigemptyset(&tick);
    sigaddset(&tick, TICK_SIGNAL);
    g_linux_syscalls.sigprocmask(SIG_BLOCK, &tick, &g_mask_before_hold);
}

void linux_tick_source_resume()
{
    if (--g_hold_depth > 0)
        return;
    g_linux_syscalls.sigprocmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}
