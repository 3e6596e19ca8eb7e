// A DOS child that points INT 21h at an IRET of its own, written into the vector table
// directly, and then loops without a DOS call: a DOS call made by its vector returns at once.
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

extern "C" void vector_tricks_return();

asm(".pushsection .text.vector_tricks, \"ax\"\n"
    "vector_tricks_return:\n"
    "  iretw\n"
    ".popsection");

void program_entry()
{
    asm volatile("cli");
    dos_far_write_word(0, 0x21 * 4, dos_offset_of(reinterpret_cast<const void*>(&vector_tricks_return)));
    dos_far_write_word(0, 0x21 * 4 + 2, dos_own_segment());
    asm volatile("sti");
    for (;;)
        asm volatile("");
}
