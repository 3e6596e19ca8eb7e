// A DOS child that appends to MEMORY.TXT the largest block of conventional memory it could
// get (48h with BX = FFFFh), in bytes, as a line.
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

void program_entry()
{
    DosCall call;
    call.m_ax = 0x4800;
    call.m_bx = 0xFFFF;
    dos_call(call);
    uint32_t bytes = static_cast<uint32_t>(call.m_bx) * 16;
    char text[12];
    uint16_t count = 0;
    char digits[10];
    uint16_t digit_count = 0;
    do {
        digits[digit_count++] = static_cast<char>('0' + bytes % 10);
        bytes /= 10;
    } while (bytes != 0);
    while (digit_count > 0)
        text[count++] = digits[--digit_count];
    text[count++] = '\r';
    text[count++] = '\n';
    platform::FileHandle handle;
    if (platform::file_open("MEMORY.TXT", platform::Access::read_write, &handle) != 0
        && platform::file_create("MEMORY.TXT", &handle) != 0)
        platform::process_exit(90);
    uint32_t end = 0;
    platform::file_seek(handle, 0, platform::SeekFrom::end, &end);
    uint16_t written = 0;
    platform::file_write(handle, text, count, &written);
    platform::file_close(handle);
    platform::process_exit(0);
}
