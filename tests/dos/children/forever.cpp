// A DOS child that never ends and makes no DOS call.
#include "platform/platform.h"

void program_entry()
{
    for (;;)
        asm volatile("");
}
