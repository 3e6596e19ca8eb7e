// A DOS helper that puts keys in the BIOS keyboard buffer (INT 16h 05h), as if they had been
// typed: the characters of its first argument, then a CR when the second is CR.
//
//   KEYPUT TEXT [CR]
#include "platform/files.h"

namespace {

void put_key(uint16_t key)
{
    uint16_t function = 0x0500;
    asm volatile("int $0x16" : "+a"(function) : "c"(key) : "memory", "cc");
}

}  // namespace

void program_entry()
{
    for (const char* at = platform::argument(1); *at != '\0'; ++at)
        put_key(static_cast<uint8_t>(*at));
    const char* second = platform::argument(2);
    if (second[0] == 'C' && second[1] == 'R' && second[2] == '\0')
        put_key(0x1C0D);
    platform::process_exit(0);
}
