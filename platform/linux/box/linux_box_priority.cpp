// The runner and the keeper before the program on their core.
//
// The runner is woken by its tick and the keeper by the runner's request; both then do a few
// system calls and sleep again, so a real-time policy costs the program next to nothing. Under
// the normal policy, thousands of the program's threads on one core would each run a slice
// before them: the kill would come seconds late.
#include "platform/linux/box/linux_box_priority.h"
#include "platform/linux/linux_scheduler_attributes.h"

#include <errno.h>
#include <sched.h>
#include <stdint.h>

#include "platform/linux/linux_syscalls.h"

namespace {

SchedulerAttributes g_before = {};
bool g_raised = false;

bool posix_set(SchedulerAttributes attributes)
{
    attributes.m_size = sizeof attributes;
    return g_linux_pc_calls.sched_setattr(&attributes) == 0;
}

}  // namespace

void linux_priority_raise()
{
    int saved = errno;
    // Once: a keeper starts with the runner's copy, and keeps nothing to put back.
    if (!g_raised)
        g_raised = g_linux_pc_calls.sched_getattr(&g_before, sizeof g_before) == 0;
    SchedulerAttributes real_time = {};
    real_time.m_policy = SCHED_FIFO;
    real_time.m_priority = 1;
    real_time.m_flags = SCHEDULER_RESET_ON_FORK;
    if (!posix_set(real_time)) {
        // Kernels without the slice setting ignore it.
        SchedulerAttributes short_slices = {};
        short_slices.m_policy = SCHED_OTHER;
        short_slices.m_nice = g_raised ? g_before.m_nice : 0;
        short_slices.m_runtime = SCHEDULER_SHORT_SLICE_NS;
        short_slices.m_flags = SCHEDULER_RESET_ON_FORK;
        posix_set(short_slices);
    }
    errno = saved;
}

void linux_priority_lower()
{
    if (!g_raised)
        return;
    g_raised = false;
    posix_set(g_before);
}
