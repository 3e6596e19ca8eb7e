// The system calls the contestant's program is refused on Linux.
#pragma once

/// In the child's own process, after the switch of user and before the exec, for the program
/// and everything it starts:
/// - no bytes pushed into a terminal's input (TIOCSTI, and TIOCLINUX, which pastes on a
///   console), which the judging shell would read as its own next command after the run,
///   and no change of its line discipline (TIOCSETD), which would leave that shell's terminal
///   dead;
/// - no change of the cores it may run on (sched_setaffinity): a judge that pins each run to
///   a core of its own keeps a program from taking the cores of the runs beside it;
/// - no use of the kernel's key store (add_key, request_key, keyctl), which no namespace of
///   the box holds: keys outlive the run in the user's keyring, and the session keyring
///   inherited from the judge holds the judge's (which is left first for an empty one);
/// - no privileges gained by executing a set-user-id program.
/// Each refused call fails with EPERM. Returns 0, or the errno value of the kernel's refusal
/// (a kernel without seccomp filters), after which the program starts all the same. Only
/// async-signal-safe calls.
int linux_child_filter_apply();
