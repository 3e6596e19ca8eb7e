// What keeps the contestant's program from typing into the judge's terminal on Linux.
#pragma once

/// In the child's own process, after the switch of user and before the exec: the program and
/// everything it starts may no longer push input into a terminal (TIOCSTI, and TIOCLINUX,
/// which pastes on a console), which the judging shell would read as its own next command
/// once the run is over; nor can it gain privileges by executing a set-user-id program.
/// Returns 0, or the errno value of the kernel's refusal (a kernel without seccomp filters),
/// after which the program starts all the same. Only async-signal-safe calls.
int linux_terminal_guard_apply();
