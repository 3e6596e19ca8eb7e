// Hooks of the Linux platform layer for the tests: ticks raised by hand (real ones come only
// once platform::tick_clock_start() was called), the small PC's state looked at directly, and
// the program services' counters.
#pragma once

#include <cstdint>

#include "platform/linux/pc/linux_pc.h"

/// The BIOS tick count: one more for every tick that reached the BIOS tick handler.
uint32_t linux_bios_tick_count();

/// The 4000 bytes of colour text video memory.
const uint8_t* linux_video_memory();

/// The power-on state: the vector table as at start (every vector at the layer's do-nothing
/// handler, vector 08h at the BIOS tick handler), blank video memory, BIOS tick count 0.
void linux_pc_reset();

/// How often program_terminate() was asked, and with which return code the last time.
uint32_t linux_terminate_requests();
uint8_t linux_last_terminate_code();

/// Forgets terminate requests that found no child, and the counts above.
void linux_program_reset();
