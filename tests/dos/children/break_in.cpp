// A DOS child that meets a Ctrl-Break: it calls INT 23h as DOS does when Ctrl-C is typed during
// one of its calls, then, should it come back, ends with return code 9.
#include "platform/files.h"

void program_entry()
{
    asm volatile("int $0x23" ::: "memory");
    platform::process_exit(9);
}
