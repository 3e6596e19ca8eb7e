// The DOSBox tests' helper: runs a program and records how it ended, and what a runner run
// leaves of the PC.
//
//   RUNREC [/B] PROGRAM [ARGUMENTS...]
//
// With /B it first installs a Ctrl-Break handler of its own, as the system's programs do (one
// that ends it with status 254): a Ctrl-Break while the program runs is then the program's.
// Writes, in the current directory: EXIT.TXT, "exit K" with the return code from INT 21h 4Dh
// (or "start E" with the error of a failed start); VECTORS.BIN, the 1024-byte vector table
// just before the program started, then just after it ended; CORNER.BIN, the four bytes at
// B800:0F9C after the run, which are set to "-" with attribute 07h before it; TIME.TXT,
// "ticks T seconds S": the BIOS ticks (0040:006Ch) and the seconds of the real-time clock
// (INT 1Ah 02h, which counts apart from the timer chip) from just before the start to just
// after the end.
#include "platform/dos/dos_calls.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "platform/program.h"

namespace {

constexpr uint16_t CORNER = 0x0F9C;
constexpr uint16_t VIDEO_SEGMENT = 0xB800;

char g_tail[256];
uint8_t g_vectors[2 * platform::INTERRUPT_TABLE_SIZE];
uint8_t g_corner[4];

void write_file(const char* name, const void* bytes, uint16_t count)
{
    platform::FileHandle handle;
    if (platform::file_create(name, &handle) != 0)
        platform::process_exit(90);
    uint16_t written = 0;
    platform::file_write(handle, bytes, count, &written);
    platform::file_close(handle);
}

uint16_t put_number(char* text, uint16_t value)
{
    char digits[6];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    for (uint16_t at = 0; at < count; ++at)
        text[at] = digits[count - 1 - at];
    return count;
}

void on_break() { platform::process_exit(254); }

uint32_t bios_ticks()
{
    return static_cast<uint32_t>(dos_far_read_word(0x40, 0x6E)) << 16 | dos_far_read_word(0x40, 0x6C);
}

uint32_t from_bcd(uint8_t value) { return static_cast<uint32_t>(value >> 4) * 10 + (value & 0x0F); }

// Seconds since midnight by the real-time clock.
uint32_t clock_seconds()
{
    uint16_t function = 0x0200;
    uint16_t hours_minutes = 0;
    uint16_t seconds = 0;
    asm volatile("int $0x1a" : "+a"(function), "=c"(hours_minutes), "=d"(seconds) : : "memory", "cc");
    return (from_bcd(static_cast<uint8_t>(hours_minutes >> 8)) * 60 + from_bcd(static_cast<uint8_t>(hours_minutes)))
        * 60
        + from_bcd(static_cast<uint8_t>(seconds >> 8));
}

}  // namespace

void program_entry()
{
    uint16_t first = 1;
    const char* option = platform::argument(1);
    if (option[0] == '/' && option[1] == 'B' && option[2] == '\0') {
        platform::break_install(&on_break);
        first = 2;
    }
    uint16_t length = 0;
    for (uint16_t index = first + 1; index <= platform::argument_count(); ++index) {
        if (index > first + 1)
            g_tail[length++] = ' ';
        for (const char* at = platform::argument(index); *at != '\0' && length < 250; ++at)
            g_tail[length++] = *at;
    }
    for (uint16_t at = 0; at < 4; ++at)
        dos_far_write_byte(VIDEO_SEGMENT, static_cast<uint16_t>(CORNER + at), at % 2 == 0 ? '-' : 0x07);

    platform::interrupt_table_read(g_vectors);
    uint32_t ticks_before = bios_ticks();
    uint32_t seconds_before = clock_seconds();
    platform::ProgramRequest request = {};
    request.m_path = platform::argument(first);
    request.m_tail = g_tail;
    request.m_tail_length = static_cast<uint8_t>(length);
    platform::ProgramEnd end = platform::program_run(request);
    uint16_t start_error = end.m_kind == platform::ProgramEndKind::not_started ? end.m_start_error : 0;
    uint32_t ticks = bios_ticks() - ticks_before;
    uint32_t seconds = (clock_seconds() + 24UL * 60 * 60 - seconds_before) % (24UL * 60 * 60);
    platform::interrupt_table_read(g_vectors + platform::INTERRUPT_TABLE_SIZE);
    for (uint16_t at = 0; at < 4; ++at)
        g_corner[at] = dos_far_read_byte(VIDEO_SEGMENT, static_cast<uint16_t>(CORNER + at));

    char text[16] = "exit ";
    uint16_t used = 5;
    if (start_error != 0) {
        __builtin_memcpy(text, "start ", 6);
        used = static_cast<uint16_t>(6 + put_number(text + 6, start_error));
    } else {
        used = static_cast<uint16_t>(used + put_number(text + used, end.m_exit_code));
    }
    text[used++] = '\r';
    text[used++] = '\n';
    write_file("EXIT.TXT", text, used);
    write_file("VECTORS.BIN", g_vectors, sizeof g_vectors);
    write_file("CORNER.BIN", g_corner, sizeof g_corner);
    char times[40] = "ticks ";
    used = static_cast<uint16_t>(6 + put_number(times + 6, static_cast<uint16_t>(ticks < 0xFFFF ? ticks : 0xFFFF)));
    __builtin_memcpy(times + used, " seconds ", 9);
    used = static_cast<uint16_t>(used + 9);
    used = static_cast<uint16_t>(used + put_number(times + used, static_cast<uint16_t>(seconds)));
    times[used++] = '\r';
    times[used++] = '\n';
    write_file("TIME.TXT", times, used);
    platform::process_exit(0);
}
