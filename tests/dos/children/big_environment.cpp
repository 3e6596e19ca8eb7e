// A launcher that hands SCORER.EXE an environment block of its own making: filler entries of
// SIZE bytes in all (the argument, decimal), then the launcher's own entries, the scorer's
// variables among them. Writes EXIT.TXT, "exit K" or "start E", as RUNREC does, and
// BLOCK.TXT, the block's size and the offset of its last entry.
//
//   BIGENV SIZE
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_process.h"
#include "platform/files.h"
#include "platform/pc.h"

extern "C" uint32_t dos_execute(const char* path, void* parameter_block);

namespace {

constexpr uint16_t BLOCK_ROOM = 32768;
constexpr uint16_t FILLER_ENTRY = 100;

struct [[gnu::packed]] ParameterBlock {
    uint16_t m_environment;
    platform::FarAddress m_tail;
    platform::FarAddress m_first_fcb;
    platform::FarAddress m_second_fcb;
    platform::FarAddress m_stack;  // filled by the load
    platform::FarAddress m_entry;
};

alignas(16) char g_block[BLOCK_ROOM];
char g_tail[2] = {0, '\r'};
uint8_t g_fcb[37];
ParameterBlock g_parameters;

platform::FarAddress far(const void* address) { return {dos_offset_of(address), dos_own_segment()}; }

uint16_t put_number(char* text, uint32_t value)
{
    char digits[10];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint16_t at = 0; at < count; ++at)
        text[at] = digits[count - 1 - at];
    return count;
}

void write_file(const char* name, const char* text, uint16_t count)
{
    platform::FileHandle handle;
    if (platform::file_create(name, &handle) != 0)
        platform::process_exit(90);
    uint16_t written = 0;
    platform::file_write(handle, text, count, &written);
    platform::file_close(handle);
}

// Filler entries "Fnnnn=xxx...": FILLER_ENTRY bytes each with their NUL, the last one shorter.
uint16_t fill(uint16_t size)
{
    uint16_t used = 0;
    for (uint16_t number = 0; size - used >= 8; ++number) {
        uint16_t length = size - used < FILLER_ENTRY ? static_cast<uint16_t>(size - used) : FILLER_ENTRY;
        char* entry = g_block + used;
        entry[0] = 'F';
        for (uint16_t digit = 0, value = number; digit < 4; ++digit, value = static_cast<uint16_t>(value / 10))
            entry[4 - digit] = static_cast<char>('0' + value % 10);
        entry[5] = '=';
        for (uint16_t at = 6; at + 1 < length; ++at)
            entry[at] = 'x';
        entry[length - 1] = '\0';
        used = static_cast<uint16_t>(used + length);
    }
    return used;
}

}  // namespace

void program_entry()
{
    uint32_t size = 0;
    for (const char* at = platform::argument(1); *at >= '0' && *at <= '9'; ++at)
        size = size * 10 + static_cast<uint32_t>(*at - '0');
    if (size > BLOCK_ROOM - 2048)
        platform::process_exit(92);
    uint16_t used = fill(static_cast<uint16_t>(size));
    uint16_t last = used;
    // The launcher's own entries, up to the empty one that ends them.
    uint16_t environment = dos_far_read_word(dos_psp_segment, 0x2C);
    for (uint16_t at = 0; used + 1 < BLOCK_ROOM; ++at) {
        char byte = static_cast<char>(dos_far_read_byte(environment, at));
        if (byte == '\0' && (at == 0 || g_block[used - 1] == '\0'))
            break;
        if (at == 0 || g_block[used - 1] == '\0')
            last = used;
        g_block[used++] = byte;
    }
    g_block[used++] = '\0';

    g_parameters.m_environment = static_cast<uint16_t>(dos_own_segment() + dos_offset_of(g_block) / 16);
    g_parameters.m_tail = far(g_tail);
    g_parameters.m_first_fcb = far(g_fcb);
    g_parameters.m_second_fcb = far(g_fcb);
    uint32_t result = dos_execute("\\SCORER.EXE", &g_parameters);

    char text[32];
    uint16_t count = put_number(text, used);
    text[count++] = ' ';
    count = static_cast<uint16_t>(count + put_number(text + count, last));
    text[count++] = '\r';
    text[count++] = '\n';
    write_file("BLOCK.TXT", text, count);
    if ((result & 0x10000) != 0) {
        __builtin_memcpy(text, "start ", 6);
        count = static_cast<uint16_t>(6 + put_number(text + 6, result & 0xFFFF));
    } else {
        DosCall call;
        call.m_ax = 0x4D00;
        dos_call(call);
        __builtin_memcpy(text, "exit ", 5);
        count = static_cast<uint16_t>(5 + put_number(text + 5, call.m_ax & 0xFF));
    }
    text[count++] = '\r';
    text[count++] = '\n';
    write_file("EXIT.TXT", text, count);
    platform::process_exit(0);
}
