// A PC kept in memory: the vector table, the handler slots, the BIOS tick handler and video
// memory, shared by the platforms that are not a PC.
#include "platform/memory_pc.h"

namespace {

using platform::FarAddress;
using platform::InterruptHandler;

constexpr uint16_t HANDLER_SEGMENT = 0xF000;
constexpr uint16_t HANDLER_FIRST_OFFSET = 0xE000;
constexpr uint16_t HANDLER_SLOT_SIZE = 16;
constexpr uint16_t HANDLER_SLOTS = 64;
constexpr uint16_t DO_NOTHING_SLOT = 0;
constexpr uint16_t BIOS_TICK_SLOT = 1;

volatile uint32_t g_bios_tick_count = 0;

void memory_do_nothing() {}

// The BIOS's own tick work: count the tick and acknowledge it (nothing to acknowledge here).
void memory_bios_tick() { g_bios_tick_count = g_bios_tick_count + 1; }

InterruptHandler g_handlers[HANDLER_SLOTS] = {memory_do_nothing, memory_bios_tick};
// Read by calls from a signal handler: a handler is in place before the count reaches it.
volatile uint16_t g_handler_count = 2;

constexpr FarAddress memory_slot_address(uint16_t slot)
{
    return FarAddress{static_cast<uint16_t>(HANDLER_FIRST_OFFSET + slot * HANDLER_SLOT_SIZE), HANDLER_SEGMENT};
}

struct Table {
    FarAddress m_vectors[256];
};

constexpr Table memory_power_on_table()
{
    Table table = {};
    for (FarAddress& vector : table.m_vectors)
        vector = memory_slot_address(DO_NOTHING_SLOT);
    table.m_vectors[platform::TIMER_TICK_INTERRUPT] = memory_slot_address(BIOS_TICK_SLOT);
    return table;
}

constinit Table g_table = memory_power_on_table();
uint8_t g_video[platform::VIDEO_MEMORY_SIZE] = {};

}  // namespace

void memory_pc_reset()
{
    g_table = memory_power_on_table();
    for (uint8_t& byte : g_video)
        byte = 0;
    g_bios_tick_count = 0;
}

FarAddress memory_pc_handler_address(InterruptHandler handler)
{
    uint16_t count = g_handler_count;
    for (uint16_t slot = 0; slot < count; ++slot)
        if (g_handlers[slot] == handler)
            return memory_slot_address(slot);
    if (count == HANDLER_SLOTS)
        return memory_slot_address(DO_NOTHING_SLOT);
    g_handlers[count] = handler;
    __atomic_signal_fence(__ATOMIC_RELEASE);
    g_handler_count = static_cast<uint16_t>(count + 1);
    return memory_slot_address(count);
}

FarAddress memory_pc_vector(uint8_t number) { return g_table.m_vectors[number]; }

void memory_pc_vector_set(uint8_t number, FarAddress handler) { g_table.m_vectors[number] = handler; }

void memory_pc_table_read(uint8_t table[platform::INTERRUPT_TABLE_SIZE])
{
    for (uint16_t number = 0; number < 256; ++number) {
        const FarAddress& vector = g_table.m_vectors[number];
        uint8_t* entry = table + 4 * number;
        entry[0] = static_cast<uint8_t>(vector.m_offset & 0xFF);
        entry[1] = static_cast<uint8_t>(vector.m_offset >> 8);
        entry[2] = static_cast<uint8_t>(vector.m_segment & 0xFF);
        entry[3] = static_cast<uint8_t>(vector.m_segment >> 8);
    }
}

void memory_pc_table_write(const uint8_t table[platform::INTERRUPT_TABLE_SIZE])
{
    for (uint16_t number = 0; number < 256; ++number) {
        const uint8_t* entry = table + 4 * number;
        g_table.m_vectors[number] = FarAddress{
            static_cast<uint16_t>(entry[0] | entry[1] << 8), static_cast<uint16_t>(entry[2] | entry[3] << 8)};
    }
}

void memory_pc_call(FarAddress address)
{
    if (address.m_segment != HANDLER_SEGMENT || address.m_offset < HANDLER_FIRST_OFFSET)
        return;
    uint16_t distance = static_cast<uint16_t>(address.m_offset - HANDLER_FIRST_OFFSET);
    if (distance % HANDLER_SLOT_SIZE != 0 || distance / HANDLER_SLOT_SIZE >= g_handler_count)
        return;
    g_handlers[distance / HANDLER_SLOT_SIZE]();
}

bool memory_pc_video_store(uint16_t offset, uint8_t value)
{
    if (offset >= platform::VIDEO_MEMORY_SIZE || g_video[offset] == value)
        return false;
    g_video[offset] = value;
    return true;
}

const uint8_t* memory_pc_video() { return g_video; }

uint32_t memory_pc_bios_tick_count() { return g_bios_tick_count; }
