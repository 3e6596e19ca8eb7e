// The run's hooks on INT 21h, INT 16h and INT 15h (dos_call_hooks.S): through them the child
// is ended at its next call once its time is up, and its waits are made in steps.
#pragma once

#include <cstdint>

#include "platform/dos/dos_calls.h"

extern "C" {
/// Set by the termination request, cleared when the child is ended (or the request is void).
extern volatile uint8_t dos_end_pending;
/// The return code the ended child gets.
extern volatile uint8_t dos_end_return_code;
/// The child's calls under way through the hooks: DOS or the BIOS is busy for it.
extern volatile uint16_t dos_calls_under_way;
/// Set while an entry of the program runs on its interrupt stack (dos_interrupt_stubs.S).
extern volatile uint8_t dos_interrupt_stack_in_use;
/// Set from the child's first instruction until DOS is back from its end (dos_execute).
extern volatile uint8_t dos_child_running;
/// The program segment prefix DOS made for the child.
extern volatile uint16_t dos_child_psp;
/// Where DOS comes back to when the child has ended: its terminate address.
void dos_child_return();
/// Asked by the hooks while an end is pending: a HookVerdict (dos_termination.h).
uint32_t dos_call_hook_verdict();
}

/// Puts the hooks on the three vectors, keeping the vectors they chain to.
void dos_call_hooks_install();

/// Gives the three vectors back and forgets the calls the ended child had under way.
void dos_call_hooks_remove();

/// Calls DOS by the INT 21h vector found when the hooks were put on, never by one the child
/// set since; by INT 21h itself before the first run.
void dos_call_direct(DosCall& call);
