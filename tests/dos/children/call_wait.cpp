// A DOS child that never ends by itself: it calls one service over and over, ignoring what it
// gets; with a second argument 1 it calls it once, writes what it got to GOT.TXT and ends
// with 0. The first argument names the service, in hexadecimal:
//   01, 07, 08, 0A  INT 21h console input (with echo, without, without echo, a buffered line)
//   3F              INT 21h read from standard input, 128 bytes
//   2C, 0B          INT 21h get time, check standard input: calls that return at once
//   16              INT 16h 00h, wait for a key
//   86              INT 15h 86h, wait one second
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

namespace {

char g_line[130] = {127};

bool named(const char* name)
{
    const char* argument = platform::argument(1);
    return argument[0] == name[0] && argument[1] == name[1] && argument[2] == '\0';
}

uint16_t bios_key_wait()
{
    uint16_t function = 0x0000;
    asm volatile("int $0x16" : "+a"(function) : : "memory", "cc");
    return function;
}

void write_got(const char* bytes, uint16_t count)
{
    platform::FileHandle handle;
    if (platform::file_create("GOT.TXT", &handle) != 0)
        platform::process_exit(90);
    uint16_t written = 0;
    platform::file_write(handle, bytes, count, &written);
    platform::file_close(handle);
    platform::process_exit(0);
}

void bios_wait_one_second()
{
    // CX:DX microseconds: 1,000,000 is 000F4240h.
    uint16_t function = 0x8600;
    asm volatile("int $0x15" : "+a"(function) : "c"(0x000F), "d"(0x4240) : "memory", "cc");
}

}  // namespace

void program_entry()
{
    const char* once = platform::argument(2);
    bool just_once = once[0] == '1' && once[1] == '\0';
    DosCall call;
    for (;;) {
        if (named("16")) {
            char key = static_cast<char>(bios_key_wait());
            if (just_once)
                write_got(&key, 1);
            continue;
        }
        if (named("86")) {
            bios_wait_one_second();
            continue;
        }
        call = DosCall{};
        if (named("01"))
            call.m_ax = 0x0100;
        else if (named("07"))
            call.m_ax = 0x0700;
        else if (named("08"))
            call.m_ax = 0x0800;
        else if (named("0A")) {
            call.m_ax = 0x0A00;
            call.m_dx = dos_offset_of(g_line);
        } else if (named("3F")) {
            call.m_ax = 0x3F00;
            call.m_bx = platform::STANDARD_INPUT;
            call.m_cx = 128;
            call.m_dx = dos_offset_of(g_line);
        } else if (named("2C"))
            call.m_ax = 0x2C00;
        else if (named("0B"))
            call.m_ax = 0x0B00;
        else
            platform::process_exit(91);
        dos_call(call);
        if (!just_once)
            continue;
        if (named("0A"))
            write_got(g_line + 2, static_cast<uint8_t>(g_line[1]));
        if (named("3F"))
            write_got(g_line, call.m_carry ? 0 : call.m_ax);
        char got = static_cast<char>(call.m_ax);
        write_got(&got, 1);
    }
}
