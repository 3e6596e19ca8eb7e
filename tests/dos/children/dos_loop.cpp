// A DOS child that never ends and spends its time inside DOS calls (get time, 2Ch).
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

void program_entry()
{
    for (;;) {
        DosCall call;
        call.m_ax = 0x2C00;
        dos_call(call);
    }
}
