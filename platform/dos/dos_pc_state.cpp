// The PC and DOS's settings as a run found them, by INT 21h and the video BIOS (INT 10h).
#include "platform/dos/dos_pc_state.h"

#include <cstdint>

#include "platform/dos/dos_calls.h"

namespace {

constexpr uint8_t FOLDER_ROOM = 64;

struct VideoCall {
    uint16_t m_ax = 0;
    uint16_t m_bx = 0;
    uint16_t m_cx = 0;
    uint16_t m_dx = 0;
};

struct PcState {
    uint8_t m_drive = 0;
    // "\" and the folder as DOS gives it (47h), without the drive.
    char m_folder[1 + FOLDER_ROOM] = {};
    bool m_folder_known = false;
    uint8_t m_break = 0;
    uint8_t m_verify = 0;
    uint16_t m_strategy = 0;
    uint8_t m_video_mode = 0;
    uint8_t m_page = 0;
    uint16_t m_cursor_shape = 0;
    uint16_t m_cursor_place = 0;
};

PcState g_state;
bool g_noted = false;

// Some video BIOSes change BP, SI and DI.
void dos_video_call(VideoCall& call)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(call.m_ax), "+b"(call.m_bx), "+c"(call.m_cx), "+d"(call.m_dx)
                 :
                 : "memory", "cc", "esi", "edi");
}

DosCall dos_simple_call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
{
    DosCall call;
    call.m_ax = ax;
    call.m_bx = bx;
    call.m_dx = dx;
    dos_call(call);
    return call;
}

PcState dos_pc_state_now()
{
    PcState state;
    state.m_drive = static_cast<uint8_t>(dos_simple_call(0x1900).m_ax);
    state.m_folder[0] = '\\';
    DosCall folder;
    folder.m_ax = 0x4700;
    folder.m_dx = 0;  // the current drive
    folder.m_si = dos_offset_of(state.m_folder + 1);
    dos_call(folder);
    state.m_folder_known = !folder.m_carry;
    state.m_break = static_cast<uint8_t>(dos_simple_call(0x3300).m_dx);
    state.m_verify = static_cast<uint8_t>(dos_simple_call(0x5400).m_ax);
    state.m_strategy = dos_simple_call(0x5800).m_ax;
    VideoCall mode;
    mode.m_ax = 0x0F00;
    dos_video_call(mode);
    state.m_video_mode = static_cast<uint8_t>(mode.m_ax & 0x7F);
    state.m_page = static_cast<uint8_t>(mode.m_bx >> 8);
    VideoCall cursor;
    cursor.m_ax = 0x0300;
    cursor.m_bx = static_cast<uint16_t>(state.m_page << 8);
    dos_video_call(cursor);
    state.m_cursor_shape = cursor.m_cx;
    state.m_cursor_place = cursor.m_dx;
    return state;
}

bool dos_same_folder(const PcState& left, const PcState& right)
{
    for (uint8_t at = 0; at <= FOLDER_ROOM; ++at) {
        if (left.m_folder[at] != right.m_folder[at])
            return false;
        if (left.m_folder[at] == '\0')
            return true;
    }
    return true;
}

}  // namespace

void dos_pc_state_note()
{
    g_state = dos_pc_state_now();
    g_noted = true;
}

void dos_pc_state_restore()
{
    if (!g_noted)
        return;
    g_noted = false;
    PcState now = dos_pc_state_now();
    if (now.m_drive != g_state.m_drive)
        dos_simple_call(0x0E00, 0, g_state.m_drive);
    if (g_state.m_folder_known && (now.m_drive != g_state.m_drive || !dos_same_folder(now, g_state)))
        dos_simple_call(0x3B00, 0, dos_offset_of(g_state.m_folder));
    if (now.m_break != g_state.m_break)
        dos_simple_call(0x3301, 0, g_state.m_break);
    if (now.m_verify != g_state.m_verify)
        dos_simple_call(static_cast<uint16_t>(0x2E00 | g_state.m_verify));
    if (now.m_strategy != g_state.m_strategy)
        dos_simple_call(0x5801, g_state.m_strategy);
    if (now.m_video_mode != g_state.m_video_mode) {
        VideoCall mode;
        mode.m_ax = g_state.m_video_mode;
        dos_video_call(mode);
    }
    VideoCall page;
    page.m_ax = static_cast<uint16_t>(0x0500 | g_state.m_page);
    dos_video_call(page);
    VideoCall shape;
    shape.m_ax = 0x0100;
    shape.m_cx = g_state.m_cursor_shape;
    dos_video_call(shape);
    VideoCall place;
    place.m_ax = 0x0200;
    place.m_bx = static_cast<uint16_t>(g_state.m_page << 8);
    place.m_dx = g_state.m_cursor_place;
    dos_video_call(place);
}
