// The CPU time of a run's processes read from /proc, where no group counts it: the tree under
// the process that holds them all (the box's keeper, or this program for a child without a box).
#pragma once

#include <stdint.h>
#include <sys/types.h>

/// Forgets what earlier runs were seen to use: call before a run starts. Also settles whether
/// this system shows the processes' children in /proc (linux_processes_cpu_countable()).
void linux_processes_cpu_start();

/// Whether linux_processes_cpu_ms() can count a run here (the kernel lists each task's
/// children in /proc).
bool linux_processes_cpu_countable();

/// The CPU time (user plus system) that everything under ROOT has used so far, ROOT's own
/// excepted: the processes still there, what their parents (and ROOT) reaped, and what the
/// kernel reaped of processes seen at an earlier look. It never goes down from one look to the
/// next within a run. False where /proc cannot say.
bool linux_processes_cpu_ms(pid_t root, uint32_t& cpu_ms);
