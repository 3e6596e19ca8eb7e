// A DOS child that allocates 300 blocks of one paragraph and stays resident (31h), keeping
// them all: a cleanup that frees a few hundred at most leaves some behind.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_process.h"
#include "platform/files.h"

void program_entry()
{
    for (uint16_t count = 0; count < 300; ++count) {
        DosCall call;
        call.m_ax = 0x4800;
        call.m_bx = 1;
        dos_call(call);
        if (call.m_carry)
            platform::process_exit(98);
    }
    DosCall call;
    call.m_ax = 0x3100;
    call.m_dx = dos_far_read_word(static_cast<uint16_t>(dos_psp_segment - 1), 3);
    dos_call(call);
    platform::process_exit(99);
}
