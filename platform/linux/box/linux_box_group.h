// The group of one run on Linux: a control group of its own that holds the whole box, so that
// its memory and its processes are limited and counted together, not one process at a time.
#pragma once

#include <cstdint>
#include <sys/types.h>

/// How the group is laid out: one folder of the unified hierarchy (cgroup v2), one folder in
/// each of the memory, pids (for a limit of processes) and (where mounted) cpuacct hierarchies
/// (cgroup v1), or no group.
enum class LinuxGroupLayout : uint8_t { none, unified, split };

/// What the group saw of its run.
struct LinuxGroupFigures {
    bool m_cpu_known;
    uint32_t m_cpu_ms;     ///< user plus system time of everything that ran in it
    uint32_t m_peak_kib;   ///< the most memory it held at once; 0 where the kernel keeps no peak
    bool m_out_of_memory;  ///< the kernel killed a process of it at its memory limit
};

/// Makes the group of the next run: memory_kib (0: none) limits what its processes hold in
/// memory together, page cache included and swap not above it; processes (0: none) limits its
/// processes and threads, the keeper not counted. The unified hierarchy is used where the
/// runner's own group, or the nearest group above it, passes the memory and pids controllers on
/// to its children; the v1 hierarchies otherwise; only layouts linux_box_group_layout_allowed()
/// allows are tried. Returns the layout made; none when no group could be made, and
/// nothing is left behind then. A group made before and not removed is removed first.
///
/// kept, where not empty, names the group of a caller's slot (HOURVANE_GROUP_NAME): the folder
/// of that name beside the runner's own group, made by the slot's first run and left for the
/// next, never removed by the runner. Its run starts with no process in it, its counters reset
/// (its peak, its CPU time, its kills at the limit counted from the run's start) and its
/// limits the run's own; memory that earlier runs left charged is taken back, and the little the
/// kernel cannot take back (some of its objects, at most 1 MiB) is neither counted nor held
/// against the run. Where it cannot be had so (a process in it, more left charged, the unified
/// hierarchy, whose counters cannot be reset), the run makes a group of its own.
LinuxGroupLayout linux_box_group_make(uint32_t memory_kib, uint32_t processes, const char* kept = "");

/// Whether the group made last is the slot's kept one.
bool linux_box_group_kept();

/// Whether a layout may be tried: always in the installed runner; in the tests' build, as the
/// switch HOURVANE_TEST_GROUP says (unified, split or none; unset: any).
bool linux_box_group_layout_allowed(LinuxGroupLayout layout);

/// The layout of the group made last; none once it is removed.
LinuxGroupLayout linux_box_group_layout();

/// In the calling process, before it starts the program: moves it into the group. False, with
/// errno, when there is no group or it could not be entered. Only async-signal-safe calls: it
/// runs between fork and exec, in a child without a keeper (a keeper is moved by the runner,
/// linux_box_group_move()).
bool linux_box_group_enter();

/// From outside: moves process into the group. The first move into a group can wait for the
/// kernel (a grace period of its read-copy-update, a millisecond or more), so the runner moves
/// the keeper while the keeper builds the box, and tells it when that is done. False, with
/// errno, when there is no group or the process could not be moved.
bool linux_box_group_move(pid_t process);

/// In the keeper, which the runner moved: whether it is in the group.
void linux_box_group_note_entered(bool entered);

/// True in a process that entered the group (and in what it starts before an exec).
bool linux_box_group_entered();

/// A descriptor that becomes readable when the group ran out of memory, for the layout on which
/// the kernel does not end the whole group by itself then (split); -1 for the others.
int linux_box_group_memory_alarm();

/// Removes the empty folders that runs of runners now gone left beside the group (a runner
/// killed by SIGKILL cannot remove its own), once they are a minute old. The runner does it while
/// the program runs.
void linux_box_group_sweep();

/// The group's figures; meaningful once its processes have ended.
LinuxGroupFigures linux_box_group_figures();

/// The CPU time the group's processes have used so far, in milliseconds; false where the group
/// does not count it (none made, or v1 without its cpuacct hierarchy).
bool linux_box_group_cpu_ms(uint32_t& cpu_ms);

/// Removes the group once its processes have ended, and closes the alarm. Async-signal-safe.
void linux_box_group_remove();
