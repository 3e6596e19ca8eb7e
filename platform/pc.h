// The PC's own services, for the runner: the interrupt vector table, the timer tick, colour
// text video memory, the numeric coprocessor and the terminal a child shares. On the PC these
// are the machine's own; other platforms keep a small PC of their own in memory and do the
// real work around it.
#pragma once

#include <cstdint>

namespace platform {

/// A real-mode far address, stored as in the vector table: offset, then segment.
struct FarAddress {
    uint16_t m_offset;
    uint16_t m_segment;
};

inline bool operator==(FarAddress left, FarAddress right)
{
    return left.m_offset == right.m_offset && left.m_segment == right.m_segment;
}

/// An interrupt handler of the system's own code: called with nothing, returns nothing. It
/// runs asynchronously, at any point of the program it interrupts.
using InterruptHandler = void (*)();

inline constexpr uint8_t TIMER_TICK_INTERRUPT = 0x08;
inline constexpr uint16_t INTERRUPT_TABLE_SIZE = 1024;
inline constexpr uint16_t VIDEO_MEMORY_SIZE = 4000;

/// The far address through which a vector reaches handler; the same handler always gets the
/// same address. Never fails: when the platform can name no more handlers, it returns the
/// address of one that does nothing.
FarAddress interrupt_handler_address(InterruptHandler handler);

/// The handler address held by vector number. Never fails.
FarAddress interrupt_vector_get(uint8_t number);

/// Makes vector number point to handler; an interrupt never sees the vector half-written.
/// Never fails.
void interrupt_vector_set(uint8_t number, FarAddress handler);

/// Copies the whole table (256 vectors of 4 bytes: offset, then segment) into table.
/// Never fails.
void interrupt_table_read(uint8_t table[INTERRUPT_TABLE_SIZE]);

/// Writes the whole table back; no interrupt is taken through a half-written vector. Never
/// fails.
void interrupt_table_write(const uint8_t table[INTERRUPT_TABLE_SIZE]);

/// Calls the handler at address as an interrupt calls it (flags pushed, then a far call), from
/// inside an interrupt handler. An address that names no handler does nothing.
void interrupt_call(FarAddress address);

/// Stores one byte into colour text video memory (segment B800h) at offset; the screen shows
/// it at once. Offsets beyond the 4000 bytes of the 80 x 25 cells are ignored. Never fails.
void video_store(uint16_t offset, uint8_t value);

/// True when the machine has a numeric coprocessor for extended-precision arithmetic.
bool numeric_coprocessor_present();

/// Starts the timer tick: from now on interrupt 08h comes through the vector table about 18.2
/// times a second. Returns 0, also when it already runs; else the code of why the platform
/// has no tick to give (8: the system gives this program no timer), and no tick will ever
/// come, so no time limit could be kept. DOS: the PC's timer always ticks, 0.
uint16_t tick_clock_start();

/// Notes what a child program could leave changed of the terminal that it shares with the
/// caller, for terminal_restore(): on Linux the controlling terminal's settings, foreground
/// process group, window size and exclusive mode, and the status flags (such as non-blocking)
/// of the open files behind the standard handles. On Linux it is also where the controlling
/// terminal is opened on which video memory's countdown cells are drawn from then on, never
/// waiting for it; without a call, nothing is drawn. Never fails; DOS: nothing.
void terminal_save();

/// Puts back what terminal_save() noted, where it changed, and lets terminal output flow
/// again (a child may have suspended it). Nothing before terminal_save(). Never fails; DOS:
/// nothing.
void terminal_restore();

}  // namespace platform
