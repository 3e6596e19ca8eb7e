// The child's box on Linux: a PID namespace of its own, whose first process is a small keeper
// of this program's; when the keeper ends, the kernel ends everything else in the box at once.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "platform/linux/program/linux_child_start.h"

/// How a box is made: a PID namespace (needs the privilege for it), the same within a new user
/// namespace that maps the caller's own user and group, or no box at all.
enum class LinuxBoxKind { pid_namespace, user_namespace, none };

/// The kind to try first: a PID namespace for root, a user namespace for everyone else. In the
/// tests' build of the runner only, HOURVANE_TEST_BOX=user or =none picks one kind
/// (linux_box_kind_test_switch.cpp in place of linux_box_kind.cpp).
LinuxBoxKind linux_box_first_kind();

/// The pipes between this program and a keeper: reports from the box, and the request to end
/// it (the keeper's end of it reads end of file).
struct LinuxBoxPipes {
    int m_report_read;
    int m_report_write;
    int m_command_read;
    int m_command_write;
};

/// Sent to a keeper, it kills everything in its box; the program's end is then reported as a
/// kill. (Sent from inside the box, the program can end only itself with it.)
inline constexpr int LINUX_BOX_KILL = SIGTERM;

/// The runner's answer to a keeper on the command pipe: whether it moved the keeper into the
/// run's group. The keeper starts the program only once it has the answer.
inline constexpr char LINUX_BOX_GROUP_ENTERED = 'g';
inline constexpr char LINUX_BOX_GROUP_MISSED = 'n';

/// Starts a keeper in a box of that kind. The keeper starts the program (start.m_report is the
/// report pipe's write end) as the box's second process and reports its end, reaping whatever
/// else ends in the box on the way; a failed start is reported on the same pipe. It starts the
/// program only after the answer above (end of file before it: the keeper exits). At end of file
/// on the command pipe it kills everything left in the box, reaps it and reports the resource
/// use of everything that ran in the box, then exits. The keeper closes this program's ends of
/// the pipes, and dies with this program (SIGKILL). Returns the keeper's process id, or -1 with
/// errno when the system refuses the box.
pid_t linux_box_start(LinuxBoxKind kind, const LinuxChildStart& start, const LinuxBoxPipes& pipes);
