// The contestant's program on Linux: the last steps of its own process before it runs.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/program.h"

/// What the child process needs to run the program: the run's request (its limits, user and
/// box), the program's path, its arguments and environment, and the descriptor on which a
/// failed start is reported.
struct LinuxChildStart {
    const platform::ProgramRequest* m_request;
    const char* m_path;
    char** m_arguments;
    char** m_environment;
    int m_report;
    /// The starting process's signal actions are not all at their defaults (else only the
    /// mask is cleared), and the child is to die with that process.
    bool m_reset_signals;
    bool m_die_with_parent;
    /// The child enters the box's group itself: it has no keeper to have done so.
    bool m_enter_group;
    /// The starting process has bounded the capabilities and installed the filter for itself
    /// and everything it starts (a keeper): the child need not again.
    bool m_contained;
};

/// What the pipe from a box (or from the child itself) carries: a start that failed, with its
/// errno value; the end of the program, with its wait status (with the resource use of
/// everything that ran in the box when nothing else is left in it); a box that could not be
/// made (the program was not started); or, once the box is emptied, the resource use of
/// everything that ran in it; before any of them, a group of the box that could not be
/// entered, with its errno value (the program then runs under the per-process limits), and
/// the pieces the box lacks (LinuxBoxPiece bits), when it lacks any. One record a write.
struct LinuxChildReport {
    enum What : int {
        start_failed = 1,
        ended = 2,
        box_refused = 3,
        usage = 4,
        ended_alone = 5,
        group_missed = 6,
        box_missing = 7
    };
    int m_what;
    int m_value;
    uint32_t m_cpu_ms;
    uint32_t m_peak_kib;
};

/// Starts the child as posix_spawn() does, sharing this process's memory until the child has
/// run the program or failed to (this process waits until then), and runs linux_child_run()
/// in it. Returns the child's id, or -1 with errno.
pid_t linux_child_spawn(const LinuxChildStart& start);

/// In the child's own process: every signal at its default and none blocked, no descriptor
/// above 2 but the report pipe (closed by the exec), the opt-in limits, then the program, with
/// the environment but the runner's own settings (HOURVANE_*).
/// A failed exec is reported on the pipe and ends the process with status 127. Only
/// async-signal-safe calls: it runs between fork and exec.
[[noreturn]] void linux_child_run(const LinuxChildStart& start);

/// Every signal's action at its default, the two the C library keeps for itself included.
void linux_signals_default();
