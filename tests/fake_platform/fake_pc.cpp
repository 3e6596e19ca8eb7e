// The fake platform's PC: the interrupt vector table, a BIOS tick handler that counts, colour
// text video memory, a coprocessor that can be taken out, a tick clock that can be refused,
// and the terminal's save and restore counted.
#include <array>

#include "common/platform/platform.h"
#include "tests/fake_platform/fake_parts.h"
#include "tests/fake_platform/fake_platform.h"

namespace {

using platform::FarAddress;
using platform::InterruptHandler;

// Handlers are reached at addresses in a segment of their own, one slot each. The slots stay
// across resets, as code keeps its address.
constexpr uint16_t HANDLER_SEGMENT = 0xF000;
constexpr uint16_t HANDLER_FIRST_OFFSET = 0xE000;
constexpr uint16_t HANDLER_SLOT_SIZE = 16;
constexpr uint16_t HANDLER_SLOTS = 64;
constexpr uint16_t DO_NOTHING_SLOT = 0;
constexpr uint16_t BIOS_TICK_SLOT = 1;

uint32_t g_bios_tick_count = 0;

void fake_do_nothing() {}
void fake_bios_tick() { ++g_bios_tick_count; }

std::array<InterruptHandler, HANDLER_SLOTS> g_handlers = {fake_do_nothing, fake_bios_tick};
uint16_t g_handler_count = 2;

std::array<FarAddress, 256> g_vectors;
std::array<uint8_t, platform::VIDEO_MEMORY_SIZE> g_video;
bool g_coprocessor = true;
uint16_t g_tick_clock_refusal = 0;
bool g_tick_clock_running = false;
uint32_t g_terminal_saves = 0;
uint32_t g_terminal_restores = 0;

FarAddress slot_address(uint16_t slot)
{
    return FarAddress{static_cast<uint16_t>(HANDLER_FIRST_OFFSET + slot * HANDLER_SLOT_SIZE), HANDLER_SEGMENT};
}

}  // namespace

void fake_pc_reset()
{
    g_vectors.fill(slot_address(DO_NOTHING_SLOT));
    g_vectors[platform::TIMER_TICK_INTERRUPT] = slot_address(BIOS_TICK_SLOT);
    g_video.fill(0);
    g_bios_tick_count = 0;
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

void raise_interrupt(uint8_t number) { platform::interrupt_call(g_vectors[number]); }

uint32_t bios_tick_count() { return g_bios_tick_count; }

const uint8_t* video_memory() { return g_video.data(); }

}  // namespace fake

namespace platform {

FarAddress interrupt_handler_address(InterruptHandler handler)
{
    for (uint16_t slot = 0; slot < g_handler_count; ++slot)
        if (g_handlers[slot] == handler)
            return slot_address(slot);
    if (g_handler_count == HANDLER_SLOTS)
        return slot_address(DO_NOTHING_SLOT);
    g_handlers[g_handler_count] = handler;
    return slot_address(g_handler_count++);
}

FarAddress interrupt_vector_get(uint8_t number) { return g_vectors[number]; }

void interrupt_vector_set(uint8_t number, FarAddress handler) { g_vectors[number] = handler; }

void interrupt_table_read(uint8_t table[INTERRUPT_TABLE_SIZE])
{
    for (uint16_t number = 0; number < 256; ++number) {
        uint8_t* entry = table + 4 * number;
        entry[0] = static_cast<uint8_t>(g_vectors[number].m_offset & 0xFF);
        entry[1] = static_cast<uint8_t>(g_vectors[number].m_offset >> 8);
        entry[2] = static_cast<uint8_t>(g_vectors[number].m_segment & 0xFF);
        entry[3] = static_cast<uint8_t>(g_vectors[number].m_segment >> 8);
    }
}

void interrupt_table_write(const uint8_t table[INTERRUPT_TABLE_SIZE])
{
    for (uint16_t number = 0; number < 256; ++number) {
        const uint8_t* entry = table + 4 * number;
        g_vectors[number] = FarAddress{static_cast<uint16_t>(entry[0] | entry[1] << 8),
            static_cast<uint16_t>(entry[2] | entry[3] << 8)};
    }
}

void interrupt_call(FarAddress address)
{
    if (address.m_segment != HANDLER_SEGMENT || address.m_offset < HANDLER_FIRST_OFFSET)
        return;
    uint16_t distance = static_cast<uint16_t>(address.m_offset - HANDLER_FIRST_OFFSET);
    if (distance % HANDLER_SLOT_SIZE == 0 && distance / HANDLER_SLOT_SIZE < g_handler_count)
        g_handlers[distance / HANDLER_SLOT_SIZE]();
}

void video_store(uint16_t offset, uint8_t value)
{
    if (offset < VIDEO_MEMORY_SIZE)
        g_video[offset] = value;
}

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
