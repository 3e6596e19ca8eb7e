// The fake platform's PC: the small PC kept in memory that the Linux layer uses too, with ticks
// raised by hand, a coprocessor that can be taken out, a tick clock that can be refused, and
// the terminal's save and restore counted.
#include "platform/fake/fake_parts.h"
#include "platform/fake/fake_platform.h"
#include "platform/memory_pc.h"
#include "platform/pc.h"

namespace {

bool g_coprocessor = true;
uint16_t g_tick_clock_refusal = 0;
bool g_tick_clock_running = false;
uint32_t g_terminal_saves = 0;
uint32_t g_terminal_restores = 0;

}  // namespace

void fake_pc_reset()
{
    memory_pc_reset();
    g_coprocessor = true;
    g_tick_clock_refusal = 0;
    g_tick_clock_running = false;
    g_terminal_saves = 0;
    g_terminal_restores = 0;
}

namespace fake {

void coprocessor_set(bool present) { g_coprocessor = present; }

void tick_clock_refuse(uint16_t code) { g_tick_clock_refusal = code; }

bool tick_clock_running() { return g_tick_clock_running; }

uint32_t terminal_saves() { return g_terminal_saves; }

uint32_t terminal_restores() { return g_terminal_restores; }

void raise_ticks(uint32_t count)
{
    for (uint32_t tick = 0; tick < count; ++tick)
        raise_interrupt(platform::TIMER_TICK_INTERRUPT);
}

void raise_interrupt(uint8_t number) { memory_pc_call(memory_pc_vector(number)); }

uint32_t bios_tick_count() { return memory_pc_bios_tick_count(); }

const uint8_t* video_memory() { return memory_pc_video(); }

}  // namespace fake

namespace platform {

FarAddress interrupt_handler_address(InterruptHandler handler) { return memory_pc_handler_address(handler); }

FarAddress interrupt_vector_get(uint8_t number) { return memory_pc_vector(number); }

void interrupt_vector_set(uint8_t number, FarAddress handler) { memory_pc_vector_set(number, handler); }

void interrupt_table_read(uint8_t table[INTERRUPT_TABLE_SIZE]) { memory_pc_table_read(table); }

void interrupt_table_write(const uint8_t table[INTERRUPT_TABLE_SIZE]) { memory_pc_table_write(table); }

void interrupt_call(FarAddress address) { memory_pc_call(address); }

void video_store(uint16_t offset, uint8_t value) { memory_pc_video_store(offset, value); }

bool numeric_coprocessor_present() { return g_coprocessor; }

uint16_t tick_clock_start()
{
    if (g_tick_clock_refusal != 0)
        return g_tick_clock_refusal;
    g_tick_clock_running = true;
    return 0;
}

void terminal_save() { ++g_terminal_saves; }

void terminal_restore() { ++g_terminal_restores; }

}  // namespace platform
