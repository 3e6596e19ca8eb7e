// A DOS child that changes what DOS and the screen keep for the next program, as its argument
// says, and then loops without a DOS call:
//
//   folder    the current folder, to the root (3Bh)
//   drive     the current drive, to Z: (0Eh)
//   graphics  video mode 13h
//   screen    video mode 13h, then page 1 of text mode 3 with a hidden cursor in another place
//   settings  BREAK and VERIFY on, the allocation strategy last fit
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

namespace {

bool same(const char* left, const char* right)
{
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

void dos(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
{
    DosCall call;
    call.m_ax = ax;
    call.m_bx = bx;
    call.m_dx = dx;
    dos_call(call);
}

void video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "memory", "cc", "esi", "edi");
}

}  // namespace

void program_entry()
{
    const char* kind = platform::argument(1);
    if (same(kind, "folder")) {
        static const char ROOT[] = "\\";
        dos(0x3B00, 0, dos_offset_of(ROOT));
    } else if (same(kind, "drive")) {
        dos(0x0E00, 0, 25);
    } else if (same(kind, "graphics")) {
        video(0x0013);
    } else if (same(kind, "screen")) {
        video(0x0013);
        video(0x0003);
        video(0x0501);
        video(0x0100, 0, 0x2000);
        video(0x0200, 0x0100, 0, 0x0A0A);
    } else if (same(kind, "settings")) {
        dos(0x3301, 0, 1);
        dos(0x2E01);
        dos(0x5801, 2);
    }
    for (;;)
        asm volatile("");
}
