// A DOS child that never ends and makes no DOS call.
#include "platform/files.h"

void program_entry()
{
    for (;;)
        asm volatile("");
}
