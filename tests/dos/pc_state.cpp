// The DOSBox tests' state report: what a run could leave changed of the PC beside the vector
// table, one "name value" line each, into the file named by its argument.
//
//   STATE FILE
//
// The interrupt controllers' masks and lines in service, the timer chip's channel 0 mode, the
// real-time clock's rate and mode registers, the video mode, page, cursor shape and place, the
// current drive and folder, BREAK, VERIFY, the allocation strategy, the largest free block and
// how many files a program can open.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_ports.h"
#include "platform/files.h"

namespace {

char g_text[512];
uint16_t g_used = 0;

void add(const char* text)
{
    while (*text != '\0' && g_used < sizeof g_text)
        g_text[g_used++] = *text++;
}

void add_hex(uint16_t value, uint8_t digits)
{
    for (int8_t at = static_cast<int8_t>(digits - 1); at >= 0; --at)
        g_text[g_used++] = "0123456789ABCDEF"[(value >> (4 * at)) & 0x0F];
}

void add_number(uint32_t value)
{
    char digits[10];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        g_text[g_used++] = digits[--count];
}

void line_end() { add("\r\n"); }

uint8_t in_service(uint16_t command)
{
    dos_port_write(command, 0x0B);
    uint8_t lines = dos_port_read(command);
    dos_port_write(command, 0x0A);
    return lines;
}

uint8_t cmos(uint8_t index)
{
    dos_port_write(0x70, index);
    return dos_port_read(0x71);
}

struct VideoCall {
    uint16_t m_ax;
    uint16_t m_bx;
    uint16_t m_cx;
    uint16_t m_dx;
};

void video(VideoCall& call)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(call.m_ax), "+b"(call.m_bx), "+c"(call.m_cx), "+d"(call.m_dx)
                 :
                 : "memory", "cc", "esi", "edi");
}

uint16_t dos(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
{
    DosCall call;
    call.m_ax = ax;
    call.m_bx = bx;
    call.m_dx = dx;
    dos_call(call);
    return call.m_ax;
}

}  // namespace

void program_entry()
{
    asm volatile("cli");
    uint8_t master_mask = dos_port_read(0x21);
    uint8_t slave_mask = dos_port_read(0xA1);
    uint8_t master_service = in_service(0x20);
    uint8_t slave_service = in_service(0xA0);
    // Read-back of channel 0's status: its mode and access bits, without the output line.
    dos_port_write(0x43, 0xE2);
    uint8_t timer = static_cast<uint8_t>(dos_port_read(0x40) & 0x3F);
    uint8_t register_a = static_cast<uint8_t>(cmos(0x0A) & 0x7F);
    uint8_t register_b = cmos(0x0B);
    asm volatile("sti");
    add("masks ");
    add_hex(master_mask, 2);
    add(" ");
    add_hex(slave_mask, 2);
    line_end();
    add("in service ");
    add_hex(master_service, 2);
    add(" ");
    add_hex(slave_service, 2);
    line_end();
    add("timer ");
    add_hex(timer, 2);
    line_end();
    add("clock ");
    add_hex(register_a, 2);
    add(" ");
    add_hex(register_b, 2);
    line_end();

    VideoCall mode{0x0F00, 0, 0, 0};
    video(mode);
    uint8_t page = static_cast<uint8_t>(mode.m_bx >> 8);
    add("video mode ");
    add_hex(mode.m_ax & 0xFF, 2);
    add(" page ");
    add_number(page);
    line_end();
    VideoCall cursor{0x0300, static_cast<uint16_t>(page << 8), 0, 0};
    video(cursor);
    add("cursor shape ");
    add_hex(cursor.m_cx, 4);
    add(" place ");
    add_hex(cursor.m_dx, 4);
    line_end();

    add("folder ");
    g_text[g_used++] = static_cast<char>('A' + (dos(0x1900) & 0xFF));
    add(":\\");
    char folder[64] = {};
    DosCall where;
    where.m_ax = 0x4700;
    where.m_si = dos_offset_of(folder);
    dos_call(where);
    add(folder);
    line_end();

    DosCall control;
    control.m_ax = 0x3300;
    dos_call(control);
    add("break ");
    add_number(control.m_dx & 0xFF);
    add(" verify ");
    add_number(dos(0x5400) & 0xFF);
    add(" strategy ");
    add_number(dos(0x5800));
    line_end();

    DosCall largest;
    largest.m_ax = 0x4800;
    largest.m_bx = 0xFFFF;
    dos_call(largest);
    add("largest block ");
    add_number(static_cast<uint32_t>(largest.m_bx) * 16);
    line_end();

    platform::FileHandle handles[20];
    uint16_t opened = 0;
    while (opened < 20 && platform::file_open("\\STATE.EXE", platform::Access::read_only, &handles[opened]) == 0)
        ++opened;
    for (uint16_t at = 0; at < opened; ++at)
        platform::file_close(handles[at]);
    add("files ");
    add_number(opened);
    line_end();

    platform::FileHandle file;
    if (platform::file_create(platform::argument(1), &file) != 0)
        platform::process_exit(90);
    uint16_t written = 0;
    platform::file_write(file, g_text, g_used, &written);
    platform::file_close(file);
    platform::process_exit(0);
}
