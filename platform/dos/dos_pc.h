// The PC's own services on DOS: what the rest of the DOS layer needs of them.
#pragma once

#include <cstdint>

#include "platform/pc.h"

/// Points every vector that still leads into this program back where it led before the
/// program first set it, so that no vector is left pointing into freed memory at exit.
void dos_put_back_hooked_vectors();

/// Called by the handler entries after the system's handler has run: a termination that
/// waits for DOS to be free is tried again here.
using DosAfterInterrupt = void (*)(bool from_idle);
void dos_after_interrupt_set(DosAfterInterrupt after);

/// The code segment that the interrupt being handled interrupted.
uint16_t dos_interrupted_segment();

/// Vector number as it is in the table, read and written directly with interrupts off: for
/// the handlers, which must not call DOS.
platform::FarAddress dos_vector_read(uint8_t number);
void dos_vector_write(uint8_t number, platform::FarAddress handler);

/// True when the program has put a handler of its own on vector 08h.
bool dos_timer_handler_present();

/// Calls the program's handler on vector 08h, as a tick that the timer did not bring; nothing
/// when the program has put none there.
void dos_timer_tick_give();
