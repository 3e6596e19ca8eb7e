// A DOS child that takes the timer's ticks from the runner, as its argument says, and then
// loops without a DOS call, or ends:
//
//   own       its own INT 08h handler, which only ends the interrupt and never passes it on
//   oneshot   the timer chip's channel 0 in mode 0, one interrupt and no more
//   mask      IRQ 0 masked at the interrupt controller
//   maskexit  IRQ 0 and IRQ 1 masked, then the child ends
//   end1c     a handler on INT 1Ch that ends the child from inside the tick's interrupt, before
//             the BIOS has ended it at the controller
//   bothcall  IRQ 0 and IRQ 8 masked, both clocks' lines, then a loop on a DOS call (get time)
//   vectorcall its own INT 08h as for own, and its own INT 70h, which only acknowledges the
//             real-time clock, then a loop on a DOS call (get time)
//   quiet     interrupts off for at least 2 s by the real-time clock's seconds, then on
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_ports.h"
#include "platform/files.h"
#include "platform/pc.h"

extern "C" void timer_taker_own_tick();
extern "C" void timer_taker_end_in_tick();
extern "C" void timer_taker_own_clock();

asm(".pushsection .text.timer_taker, \"ax\"\n"
    "timer_taker_own_tick:\n"
    "  pushw %ax\n  movb $0x20, %al\n  outb %al, $0x20\n  popw %ax\n  iretw\n"
    "timer_taker_own_clock:\n"
    "  pushw %ax\n  movb $0x0C, %al\n  outb %al, $0x70\n  inb $0x71, %al\n"
    "  movb $0x20, %al\n  outb %al, $0xA0\n  outb %al, $0x20\n  popw %ax\n  iretw\n"
    "timer_taker_end_in_tick:\n"
    "  movw $0x4C07, %ax\n  int $0x21\n"
    ".popsection");

namespace {

bool same(const char* left, const char* right)
{
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

platform::FarAddress own(void (*entry)())
{
    return platform::FarAddress{dos_offset_of(reinterpret_cast<const void*>(entry)), dos_own_segment()};
}

}  // namespace

void program_entry()
{
    const char* kind = platform::argument(1);
    asm volatile("cli");
    if (same(kind, "own")) {
        dos_far_write_word(0, 8 * 4, own(&timer_taker_own_tick).m_offset);
        dos_far_write_word(0, 8 * 4 + 2, dos_own_segment());
    } else if (same(kind, "oneshot")) {
        dos_port_write(0x43, 0x30);
        dos_port_write(0x40, 0xFF);
        dos_port_write(0x40, 0xFF);
    } else if (same(kind, "mask")) {
        dos_port_write(0x21, static_cast<uint8_t>(dos_port_read(0x21) | 0x01));
    } else if (same(kind, "maskexit")) {
        dos_port_write(0x21, static_cast<uint8_t>(dos_port_read(0x21) | 0x03));
        asm volatile("sti");
        platform::process_exit(0);
    } else if (same(kind, "bothcall")) {
        dos_port_write(0x21, static_cast<uint8_t>(dos_port_read(0x21) | 0x01));
        dos_port_write(0xA1, static_cast<uint8_t>(dos_port_read(0xA1) | 0x01));
        asm volatile("sti");
        for (;;) {
            DosCall call;
            call.m_ax = 0x2C00;
            dos_call(call);
        }
    } else if (same(kind, "vectorcall")) {
        dos_far_write_word(0, 8 * 4, own(&timer_taker_own_tick).m_offset);
        dos_far_write_word(0, 8 * 4 + 2, dos_own_segment());
        dos_far_write_word(0, 0x70 * 4, own(&timer_taker_own_clock).m_offset);
        dos_far_write_word(0, 0x70 * 4 + 2, dos_own_segment());
        asm volatile("sti");
        for (;;) {
            DosCall call;
            call.m_ax = 0x2C00;
            dos_call(call);
        }
    } else if (same(kind, "quiet")) {
        // Three changes of the seconds: two whole seconds at least.
        dos_port_write(0x70, 0x00);
        uint8_t second = dos_port_read(0x71);
        for (uint8_t changes = 0; changes < 3;) {
            dos_port_write(0x70, 0x00);
            uint8_t now = dos_port_read(0x71);
            if (now != second) {
                second = now;
                ++changes;
            }
        }
    } else if (same(kind, "end1c")) {
        dos_far_write_word(0, 0x1C * 4, own(&timer_taker_end_in_tick).m_offset);
        dos_far_write_word(0, 0x1C * 4 + 2, dos_own_segment());
    }
    asm volatile("sti");
    for (;;)
        asm volatile("");
}
