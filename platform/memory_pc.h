// A PC kept in memory, for the platforms that are not one: the Linux layer and the tests' fake
// platform build their PC services on it. It holds the 256 interrupt vectors, the far addresses
// through which vectors reach the system's own handlers (one slot each in a segment of their
// own), a BIOS tick handler that counts, and the 4000 bytes of colour text video memory.
//
// No operating-system calls here. It holds no ticks back: where ticks come asynchronously, the
// caller keeps them off while it rewrites a vector.
#pragma once

#include <cstdint>

#include "platform/pc.h"

/// Every vector at the handler that does nothing, 08h at the BIOS tick handler, blank video
/// memory, BIOS tick count 0; as at power-on, and so from the program's start. Handlers that
/// were given addresses keep them.
void memory_pc_reset();

/// As platform::interrupt_handler_address(): the same handler always gets the same address;
/// once every slot is taken, the address of the handler that does nothing.
platform::FarAddress memory_pc_handler_address(platform::InterruptHandler handler);

platform::FarAddress memory_pc_vector(uint8_t number);
void memory_pc_vector_set(uint8_t number, platform::FarAddress handler);

/// The whole table as 256 vectors of 4 bytes, offset then segment, low byte first.
void memory_pc_table_read(uint8_t table[platform::INTERRUPT_TABLE_SIZE]);
void memory_pc_table_write(const uint8_t table[platform::INTERRUPT_TABLE_SIZE]);

/// Calls the handler that address reaches; an address that reaches none does nothing. Safe
/// inside a signal handler while the main flow gives a new handler its address.
void memory_pc_call(platform::FarAddress address);

/// Stores the byte into video memory; offsets beyond its 4000 bytes are ignored. True when the
/// byte there changed.
bool memory_pc_video_store(uint16_t offset, uint8_t value);

const uint8_t* memory_pc_video();

/// One more for every tick that reached the BIOS tick handler since the last reset.
uint32_t memory_pc_bios_tick_count();
