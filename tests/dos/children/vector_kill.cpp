// A DOS child that points the user vectors 60h and 61h elsewhere and never ends.
#include "platform/files.h"
#include "platform/pc.h"

void program_entry()
{
    platform::interrupt_vector_set(0x60, platform::FarAddress{0x1234, 0xF000});
    platform::interrupt_vector_set(0x61, platform::FarAddress{0x5678, 0xF000});
    for (;;)
        asm volatile("");
}
