// The PC on DOS: the vector table, the handler entries, the timer tick's chain, colour text
// video memory and the coprocessor.
#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_ports.h"
#include "platform/dos/dos_second_clock.h"
#include "platform/pc.h"

extern "C" {
// The handler entries of the assembly stubs, one per slot, and one that only returns.
extern const uint16_t dos_handler_slots[];
void dos_do_nothing();
void dos_interrupt_dispatch(uint32_t slot, uint32_t interrupted_segment);
}

namespace {

using platform::FarAddress;
using platform::InterruptHandler;

constexpr uint16_t HANDLER_SLOTS = 4;
constexpr uint16_t VIDEO_SEGMENT = 0xB800;
constexpr uint16_t HOOKED_LIMIT = 12;

InterruptHandler g_handlers[HANDLER_SLOTS] = {};
// The offset of the program's handler on vector 08h, 0 while it has none there (the start-up
// lies at 0). An offset, not a slot, so that a program without handlers links none.
uint16_t g_tick_handler = 0;

uint16_t dos_tick_slot()
{
    for (uint16_t slot = 0; slot < HANDLER_SLOTS; ++slot)
        if (g_tick_handler != 0 && dos_handler_slots[slot] == g_tick_handler)
            return slot;
    return HANDLER_SLOTS;
}
volatile uint16_t g_interrupted_segment = 0;
DosAfterInterrupt g_after_interrupt = nullptr;

struct HookedVector {
    uint8_t m_number;
    FarAddress m_before;
};
HookedVector g_hooked[HOOKED_LIMIT];
uint16_t g_hooked_count = 0;

bool dos_is_own(FarAddress address) { return address.m_segment == dos_own_segment(); }

void dos_set_vector(uint8_t number, FarAddress handler)
{
    DosCall call;
    call.m_ax = static_cast<uint16_t>(0x2500 | number);
    call.m_dx = handler.m_offset;
    asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(call.m_ax)
                 : "r"(handler.m_segment), "d"(call.m_dx)
                 : "memory");
}

void dos_remember_hook(uint8_t number, FarAddress before)
{
    for (uint16_t at = 0; at < g_hooked_count; ++at)
        if (g_hooked[at].m_number == number)
            return;
    if (g_hooked_count < HOOKED_LIMIT)
        g_hooked[g_hooked_count++] = HookedVector{number, before};
}

}  // namespace

void dos_interrupt_dispatch(uint32_t slot, uint32_t interrupted_segment)
{
    // An interrupt that comes on top of one of the program's own handlers sees the program's
    // segment; the outer one's is back once it returns.
    uint16_t outer = g_interrupted_segment;
    g_interrupted_segment = static_cast<uint16_t>(interrupted_segment);
    if (slot < HANDLER_SLOTS && g_handlers[slot] != nullptr
        && (dos_handler_slots[slot] != g_tick_handler || dos_second_clock_admits_tick()))
        g_handlers[slot]();
    if (g_after_interrupt != nullptr)
        g_after_interrupt(false);
    g_interrupted_segment = outer;
}

uint16_t dos_interrupted_segment() { return g_interrupted_segment; }

FarAddress dos_vector_read(uint8_t number)
{
    uint16_t flags = dos_interrupts_off();
    FarAddress address{dos_far_read_word(0, static_cast<uint16_t>(number * 4)),
        dos_far_read_word(0, static_cast<uint16_t>(number * 4 + 2))};
    dos_interrupts_restore(flags);
    return address;
}

void dos_vector_write(uint8_t number, FarAddress handler)
{
    uint16_t flags = dos_interrupts_off();
    dos_far_write_word(0, static_cast<uint16_t>(number * 4), handler.m_offset);
    dos_far_write_word(0, static_cast<uint16_t>(number * 4 + 2), handler.m_segment);
    dos_interrupts_restore(flags);
}

bool dos_timer_handler_present() { return dos_tick_slot() < HANDLER_SLOTS; }

void dos_timer_tick_give()
{
    uint16_t slot = dos_tick_slot();
    if (slot < HANDLER_SLOTS && g_handlers[slot] != nullptr)
        g_handlers[slot]();
}

void dos_after_interrupt_set(DosAfterInterrupt after) { g_after_interrupt = after; }

void dos_put_back_hooked_vectors()
{
    for (uint16_t at = 0; at < g_hooked_count; ++at)
        if (dos_is_own(platform::interrupt_vector_get(g_hooked[at].m_number)))
            dos_set_vector(g_hooked[at].m_number, g_hooked[at].m_before);
}

namespace platform {

FarAddress interrupt_handler_address(InterruptHandler handler)
{
    uint16_t segment = dos_own_segment();
    for (uint16_t slot = 0; slot < HANDLER_SLOTS; ++slot) {
        if (g_handlers[slot] == nullptr)
            g_handlers[slot] = handler;
        if (g_handlers[slot] == handler)
            return FarAddress{dos_handler_slots[slot], segment};
    }
    return FarAddress{dos_offset_of(reinterpret_cast<const void*>(&dos_do_nothing)), segment};
}

FarAddress interrupt_vector_get(uint8_t number)
{
    uint16_t segment;
    uint16_t offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(static_cast<uint16_t>(0x3500 | number))
                 : "memory");
    return FarAddress{offset, segment};
}

void interrupt_vector_set(uint8_t number, FarAddress handler)
{
    if (number == TIMER_TICK_INTERRUPT)
        g_tick_handler = dos_is_own(handler) ? handler.m_offset : 0;
    if (dos_is_own(handler)) {
        FarAddress before = interrupt_vector_get(number);
        if (!dos_is_own(before))
            dos_remember_hook(number, before);
    }
    dos_set_vector(number, handler);
}

void interrupt_table_read(uint8_t table[INTERRUPT_TABLE_SIZE])
{
    for (uint16_t at = 0; at < INTERRUPT_TABLE_SIZE; ++at)
        table[at] = dos_far_read_byte(0, at);
}

void interrupt_table_write(const uint8_t table[INTERRUPT_TABLE_SIZE])
{
    // With interrupts off, so that none is taken through a half-written vector.
    const uint8_t* source = table;
    uint32_t count = INTERRUPT_TABLE_SIZE;
    asm volatile("pushfw\n\tcli\n\tpushw %%es\n\txorw %%ax, %%ax\n\tmovw %%ax, %%es\n\t"
                 "xorl %%edi, %%edi\n\tcld\n\trep movsb\n\tpopw %%es\n\tpopfw"
                 : "+S"(source), "+c"(count)
                 :
                 : "eax", "edi", "memory", "cc");
}

void interrupt_call(FarAddress address)
{
    if (address.m_segment == 0 && address.m_offset == 0)
        return;
    FarAddress target = address;
    // As an interrupt calls it: the flags, then a far call; the handler returns with IRET.
    asm volatile("pushal\n\tpushw %%ds\n\tpushw %%es\n\tpushfw\n\tlcallw *(%0)\n\tpopw %%es\n\tpopw %%ds\n\tpopal"
                 :
                 : "r"(&target)
                 : "memory", "cc");
}

void video_store(uint16_t offset, uint8_t value)
{
    if (offset < VIDEO_MEMORY_SIZE)
        dos_far_write_byte(VIDEO_SEGMENT, offset, value);
}

bool numeric_coprocessor_present()
{
    // Without a coprocessor FNSTSW stores nothing, and the word keeps its marker.
    volatile uint16_t status = 0x5A5A;
    asm volatile("fninit\n\tfnstsw %0" : "+m"(status));
    return (status & 0xFF) == 0;
}

// The PC's timer ticks from power-on, and the screen and the console have nothing a child
// could leave changed that the runner puts back.
uint16_t tick_clock_start() { return 0; }

void terminal_save() {}

void terminal_restore() {}

}  // namespace platform
