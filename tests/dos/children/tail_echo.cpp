// A DOS child that ends at once: writes TAIL.BIN, the bytes 5Ch to FFh of its program segment
// prefix (the first and the second default file control block, the command tail), and ends
// with return code 7.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_process.h"
#include "platform/files.h"

void program_entry()
{
    constexpr uint16_t FIRST = 0x5C;
    uint8_t bytes[0x100 - FIRST];
    for (uint16_t at = 0; at < sizeof bytes; ++at)
        bytes[at] = dos_far_read_byte(dos_psp_segment, static_cast<uint16_t>(FIRST + at));
    platform::FileHandle handle;
    if (platform::file_create("TAIL.BIN", &handle) == 0) {
        uint16_t written = 0;
        platform::file_write(handle, bytes, sizeof bytes, &written);
        platform::file_close(handle);
    }
    platform::process_exit(7);
}
