// The PC on Linux: the interrupt vector table, the BIOS tick handler, colour text video memory
// and the coprocessor, kept in memory and reached through the same calls as on the PC.
#include <errno.h>
#include <string.h>

#include <array>

#include "common/platform/linux/linux_error_codes.h"
#include "common/platform/linux/linux_pc.h"
#include "common/platform/linux/linux_terminal.h"
#include "common/platform/linux/linux_test_hooks.h"
#include "common/platform/linux/linux_tick_source.h"
#include "common/platform/platform.h"

namespace {

using platform::FarAddress;
using platform::InterruptHandler;

// Handlers the layer knows are reached at addresses in a segment of its own, one slot each.
constexpr uint16_t HANDLER_SEGMENT = 0xF000;
constexpr uint16_t HANDLER_FIRST_OFFSET = 0xE000;
constexpr uint16_t HANDLER_SLOT_SIZE = 16;
constexpr uint16_t HANDLER_SLOTS = 32;
constexpr uint16_t DO_NOTHING_SLOT = 0;
constexpr uint16_t BIOS_TICK_SLOT = 1;

// The two countdown cells, last row, columns 78 and 79.
constexpr uint16_t CORNER_OFFSET = 2 * (80 * 24 + 78);
constexpr uint16_t CORNER_SIZE = 4;

void posix_do_nothing() {}

volatile uint32_t g_bios_tick_count = 0;

// The BIOS's own tick work: count the tick and acknowledge it (nothing to acknowledge here).
void posix_bios_tick() { g_bios_tick_count = g_bios_tick_count + 1; }

InterruptHandler g_handlers[HANDLER_SLOTS] = {posix_do_nothing, posix_bios_tick};
volatile uint16_t g_handler_count = 2;

constexpr FarAddress posix_slot_address(uint16_t slot)
{
    return FarAddress{static_cast<uint16_t>(HANDLER_FIRST_OFFSET + slot * HANDLER_SLOT_SIZE), HANDLER_SEGMENT};
}

// As at power-on: every vector at the handler that does nothing, the timer tick at the BIOS's.
constexpr std::array<FarAddress, 256> posix_power_on_table()
{
    std::array<FarAddress, 256> table = {};
    for (FarAddress& vector : table)
        vector = posix_slot_address(DO_NOTHING_SLOT);
    table[platform::TIMER_TICK_INTERRUPT] = posix_slot_address(BIOS_TICK_SLOT);
    return table;
}

constinit std::array<FarAddress, 256> g_vectors = posix_power_on_table();
uint8_t g_video[platform::VIDEO_MEMORY_SIZE];
volatile bool g_corner_changed = false;
volatile int g_interrupt_depth = 0;

void posix_draw_corner_if_changed()
{
    if (!g_corner_changed)
        return;
    g_corner_changed = false;
    linux_terminal_draw_corner(g_video + CORNER_OFFSET);
}

void posix_call(FarAddress address)
{
    if (address.m_segment != HANDLER_SEGMENT || address.m_offset < HANDLER_FIRST_OFFSET)
        return;
    uint16_t distance = static_cast<uint16_t>(address.m_offset - HANDLER_FIRST_OFFSET);
    if (distance % HANDLER_SLOT_SIZE != 0 || distance / HANDLER_SLOT_SIZE >= g_handler_count)
        return;
    g_handlers[distance / HANDLER_SLOT_SIZE]();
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
        posix_call(g_vectors[platform::TIMER_TICK_INTERRUPT]);
    g_interrupt_depth = g_interrupt_depth - 1;
    posix_draw_corner_if_changed();
}

uint32_t linux_bios_tick_count() { return g_bios_tick_count; }

const uint8_t* linux_video_memory() { return g_video; }

void linux_pc_reset()
{
    TickHold hold;
    g_vectors = posix_power_on_table();
    memset(g_video, 0, sizeof g_video);
    g_corner_changed = false;
    g_bios_tick_count = 0;
}

namespace platform {

FarAddress interrupt_handler_address(InterruptHandler handler)
{
    for (uint16_t slot = 0; slot < g_handler_count; ++slot)
        if (g_handlers[slot] == handler)
            return posix_slot_address(slot);
    if (g_handler_count == HANDLER_SLOTS)
        return posix_slot_address(DO_NOTHING_SLOT);
    // The handler is in place before the count makes it reachable.
    g_handlers[g_handler_count] = handler;
    g_handler_count = static_cast<uint16_t>(g_handler_count + 1);
    return posix_slot_address(static_cast<uint16_t>(g_handler_count - 1));
}

FarAddress interrupt_vector_get(uint8_t number)
{
    TickHold hold;
    return g_vectors[number];
}

void interrupt_vector_set(uint8_t number, FarAddress handler)
{
    TickHold hold;
    g_vectors[number] = handler;
}

void interrupt_table_read(uint8_t table[INTERRUPT_TABLE_SIZE])
{
    TickHold hold;
    for (uint16_t number = 0; number < 256; ++number) {
        const FarAddress& vector = g_vectors[number];
        uint8_t* entry = table + 4 * number;
        entry[0] = static_cast<uint8_t>(vector.m_offset & 0xFF);
        entry[1] = static_cast<uint8_t>(vector.m_offset >> 8);
        entry[2] = static_cast<uint8_t>(vector.m_segment & 0xFF);
        entry[3] = static_cast<uint8_t>(vector.m_segment >> 8);
    }
}

void interrupt_table_write(const uint8_t table[INTERRUPT_TABLE_SIZE])
{
    TickHold hold;
    for (uint16_t number = 0; number < 256; ++number) {
        const uint8_t* entry = table + 4 * number;
        g_vectors[number].m_offset = static_cast<uint16_t>(entry[0] | entry[1] << 8);
        g_vectors[number].m_segment = static_cast<uint16_t>(entry[2] | entry[3] << 8);
    }
}

void interrupt_call(FarAddress address) { posix_call(address); }

void video_store(uint16_t offset, uint8_t value)
{
    if (offset >= VIDEO_MEMORY_SIZE)
        return;
    if (offset >= CORNER_OFFSET && offset < CORNER_OFFSET + CORNER_SIZE && g_video[offset] != value)
        g_corner_changed = true;
    g_video[offset] = value;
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
