// The PC's own services on DOS: what the rest of the DOS layer needs of them.
#pragma once

/// Points every vector that still leads into this program back where it led before the
/// program first set it, so that no vector is left pointing into freed memory at exit.
void dos_put_back_hooked_vectors();

/// Called by the handler entries after the system's handler has run: a termination that
/// waits for DOS to be free is tried again here.
using DosAfterInterrupt = void (*)(bool from_idle);
void dos_after_interrupt_set(DosAfterInterrupt after);

/// The code segment that the interrupt being handled interrupted.
uint16_t dos_interrupted_segment();
