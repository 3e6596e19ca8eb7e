// A DOS child that hooks the keyboard (09h) and the user tick (1Ch) and stays resident (31h),
// keeping its whole memory block; its handlers pass every interrupt on.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_process.h"
#include "platform/files.h"
#include "platform/pc.h"

namespace {

platform::FarAddress g_keyboard_before;
platform::FarAddress g_user_tick_before;

void on_keyboard() { platform::interrupt_call(g_keyboard_before); }
void on_user_tick() { platform::interrupt_call(g_user_tick_before); }

}  // namespace

void program_entry()
{
    g_keyboard_before = platform::interrupt_vector_get(0x09);
    g_user_tick_before = platform::interrupt_vector_get(0x1C);
    platform::interrupt_vector_set(0x09, platform::interrupt_handler_address(&on_keyboard));
    platform::interrupt_vector_set(0x1C, platform::interrupt_handler_address(&on_user_tick));
    // The block's size in paragraphs, from its memory control block just below the prefix.
    DosCall call;
    call.m_ax = 0x3100;
    call.m_dx = dos_far_read_word(static_cast<uint16_t>(dos_psp_segment - 1), 3);
    dos_call(call);
    platform::process_exit(99);
}
