// A DOS child that opens 15 files and stays resident (31h) with them open, keeping only its
// program segment prefix and its code.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_process.h"
#include "platform/files.h"

void program_entry()
{
    for (uint16_t count = 0; count < 15; ++count) {
        platform::FileHandle handle;
        if (platform::file_open("\\FILES.EXE", platform::Access::read_only, &handle) != 0)
            break;
    }
    DosCall call;
    call.m_ax = 0x3100;
    call.m_dx = dos_far_read_word(static_cast<uint16_t>(dos_psp_segment - 1), 3);
    dos_call(call);
    platform::process_exit(99);
}
