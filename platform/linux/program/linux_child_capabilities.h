// The capabilities of the contestant's program on Linux: none, also when it runs as uid 0.
#pragma once

/// In the child's own process, before the switch of user: empties the capability bounding
/// set, so that nothing the program executes (a file with capabilities, or as uid 0) can gain
/// one. Needs the capability to change it (root, or the keeper of a user namespace); without
/// it there is nothing to take. Only async-signal-safe calls.
void linux_child_capabilities_bound();

/// After the switch of user: no capability left in any set (a program as uid 0 keeps none),
/// no ambient ones, none regained as uid 0 (SECBIT_NOROOT, locked), and no privileges gained
/// by executing a set-user-id program (no_new_privs). So it cannot mount, unmount, or leave or
/// re-enter the namespaces of its box. Only async-signal-safe calls.
void linux_child_capabilities_clear();
