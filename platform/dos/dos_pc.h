// The PC's own services on DOS: what the rest of the DOS layer needs of them.
#pragma once

#include <cstdint>

/// Points every vector that still leads into this program back where it led before the
/// program first set it, so that no vector is left pointing into freed memory at exit.
void dos_put_back_hooked_vectors();

/// Called by the handler entries after the system's handler has run: a termination that
/// waits for DOS to be free is tried again here.
using DosAfterInterrupt = void (*)(bool from_idle);
void dos_after_interrupt_set(DosAfterInterrupt after);

/// The code segment that the interrupt being handled interrupted.
uint16_t dos_interrupted_segment();

/// True when a hardware interrupt is in service at the interrupt controllers: its handler has
/// not yet said its end of interrupt.
bool dos_interrupt_in_service();

/// Sets the timer chip's channel 0 to the PC's standard rate, the one the BIOS ticks are
/// counted in (divisor 65536, about 18.2 a second).
void dos_timer_standard_rate();
