// A DOS child that sets the timer chip's channel 0 to about 1000 Hz (divisor 1193) and never
// ends: every BIOS tick then comes 55 times too soon.
#include "platform/files.h"

void program_entry()
{
    asm volatile("cli\n\t"
                 "movb $0x36, %%al\n\toutb %%al, $0x43\n\t"
                 "movw $1193, %%ax\n\toutb %%al, $0x40\n\tmovb %%ah, %%al\n\toutb %%al, $0x40\n\t"
                 "sti"
                 :
                 :
                 : "eax", "memory");
    for (;;)
        asm volatile("");
}
