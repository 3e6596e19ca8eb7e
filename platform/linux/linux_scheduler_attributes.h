// The scheduler's attributes as sched_setattr() and sched_getattr() take them: the C library
// has no declaration of its own.
#pragma once

#include <stdint.h>

struct SchedulerAttributes {
    uint32_t m_size;
    uint32_t m_policy;
    uint64_t m_flags;
    int32_t m_nice;
    uint32_t m_priority;
    uint64_t m_runtime;  // for the normal policy: the time slice asked for
    uint64_t m_deadline;
    uint64_t m_period;
    uint32_t m_utilisation_minimum;
    uint32_t m_utilisation_maximum;
};

// What is set is the caller's alone: a process it starts begins with the normal policy.
constexpr uint64_t SCHEDULER_RESET_ON_FORK = 0x01;

// A time slice short enough that a woken runner or keeper runs at once on a busy core.
constexpr uint64_t SCHEDULER_SHORT_SLICE_NS = 100000;
