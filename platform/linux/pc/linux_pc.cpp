// The PC on Linux: the small PC kept in memory, reached through the same calls as on the PC,
// with real ticks from the tick source once the clock is started and the countdown cells drawn
// on the terminal.
#include <errno.h>

#include "platform/files.h"
#include "platform/linux/linux_error_codes.h"
#include "platform/linux/linux_test_hooks.h"
#include "platform/linux/pc/linux_pc.h"
#include "platform/linux/pc/linux_terminal.h"
#include "platform/linux/pc/linux_tick_source.h"
#include "platform/memory_pc.h"
#include "platform/pc.h"

namespace {

using platform::FarAddress;

// The two countdown cells, last row, columns 78 and 79.
constexpr uint16_t CORNER_OFFSET = 2 * (80 * 24 + 78);
constexpr uint16_t CORNER_SIZE = 4;

volatile bool g_corner_changed = false;
volatile int g_interrupt_depth = 0;

void posix_draw_corner_if_changed()
{
    if (!g_corner_changed)
        return;
    g_corner_changed = false;
    linux_terminal_draw_corner(memory_pc_video() + CORNER_OFFSET);
}

// Rewrites of the table hold the ticks back, so no tick is taken through a half-written vector.
struct TickHold {
    TickHold() { linux_tick_source_hold(); }
    ~TickHold() { linux_tick_source_resume(); }
    TickHold(const TickHold&) = delete;
    TickHold& operator=(const TickHold&) = delete;
};

}  // namespace

void linux_raise_ticks(uint32_t count)
{
    g_interrupt_depth = g_interrupt_depth + 1;
    for (uint32_t tick = 0; tick < count; ++tick)
        memory_pc_call(memory_pc_vector(platform::TIMER_TICK_INTERRUPT));
    g_interrupt_depth = g_interrupt_depth - 1;
    posix_draw_corner_if_changed();
}

uint32_t linux_bios_tick_count() { return memory_pc_bios_tick_count(); }

const uint8_t* linux_video_memory() { return memory_pc_video(); }

void linux_pc_reset()
{
    TickHold hold;
    memory_pc_reset();
    g_corner_changed = false;
}

namespace platform {

FarAddress interrupt_handler_address(InterruptHandler handler) { return memory_pc_handler_address(handler); }

FarAddress interrupt_vector_get(uint8_t number)
{
    TickHold hold;
    return memory_pc_vector(number);
}

void interrupt_vector_set(uint8_t number, FarAddress handler)
{
    TickHold hold;
    memory_pc_vector_set(number, handler);
}

void interrupt_table_read(uint8_t table[INTERRUPT_TABLE_SIZE])
{
    TickHold hold;
    memory_pc_table_read(table);
}

void interrupt_table_write(const uint8_t table[INTERRUPT_TABLE_SIZE])
{
    TickHold hold;
    memory_pc_table_write(table);
}

void interrupt_call(FarAddress address) { memory_pc_call(address); }

void video_store(uint16_t offset, uint8_t value)
{
    if (memory_pc_video_store(offset, value) && offset >= CORNER_OFFSET && offset < CORNER_OFFSET + CORNER_SIZE)
        g_corner_changed = true;
    if (g_interrupt_depth == 0)
        posix_draw_corner_if_changed();
}

bool numeric_coprocessor_present() { return true; }

uint16_t tick_clock_start()
{
    int error = linux_tick_source_start();
    if (error == 0)
        return 0;
    // The kernel has no room for one more timer, or this program may hold no more signals.
    if (error == EAGAIN || error == ENOMEM)
        return NOT_ENOUGH_MEMORY;
    return linux_error_code(error);
}

void terminal_save() { linux_terminal_save(); }

void terminal_restore() { linux_terminal_restore(); }

}  // namespace platform
