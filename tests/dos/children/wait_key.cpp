// A DOS child that waits for a key (character input without echo, 08h) and then ends.
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

void program_entry()
{
    DosCall call;
    call.m_ax = 0x0800;
    dos_call(call);
    platform::process_exit(0);
}
