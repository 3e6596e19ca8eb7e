// Lines for a person on standard error.
//
// Portable code: no operating-system calls here; standard error is reached through platform.h.
#include "common/diagnostic.h"

#include "common/numbers.h"
#include "platform/files.h"

// Builds a line in a fixed buffer, beginning with the program's name, and sends it to standard
// error in two writes: the text, then the platform's line end. The line end never takes room in
// the buffer, so even a full line is ended. The constructor, add_number and add_code all append
// through add, which alone guards the room and returns the line so that calls can be chained.
DiagnosticLine::DiagnosticLine(StringView program)
{
    add(program);
    add(": ");
}

DiagnosticLine& DiagnosticLine::add(StringView text)
{
    // m_length never passes ROOM, so this cannot wrap. With 630 bytes used the room is 10, and a
    // 25-byte text loses its last 15.
    uint16_t room = static_cast<uint16_t>(ROOM - m_length);
    uint16_t count = text.m_length < room ? text.m_length : room;
    __builtin_memcpy(m_bytes + m_length, text.m_data, count);
    m_length = static_cast<uint16_t>(m_length + count);
    return *this;
}

DiagnosticLine& DiagnosticLine::add_number(int32_t value) { return add(number_to_text(value).view()); }

DiagnosticLine& DiagnosticLine::add_code(uint16_t code)
{
    add(code_words(code));
    // The one code for what the system failed with beyond DOS's codes: its own words say what.
    StringView system_words = StringView::of_terminated(platform::system_error_words());
    // Empty system words add nothing, so no lone comma is left before the code.
    if (code == platform::SYSTEM_ERROR && system_words.m_length != 0)
        add(", ").add(system_words);
    add(" (");
    add_number(code);
    return add(")");
}

void diagnostic_write(const DiagnosticLine& line)
{
    uint16_t written = 0;
    platform::file_write(platform::STANDARD_ERROR, line.m_bytes, line.m_length, &written);
    const char* line_end = platform::diagnostic_line_end();
    StringView end = StringView::of_terminated(line_end);
    platform::file_write(platform::STANDARD_ERROR, end.m_data, end.m_length, &written);
}

StringView code_words(uint16_t code)
{
    using namespace platform;
    switch (code) {
    case FILE_NOT_FOUND: return "file not found";
    case PATH_NOT_FOUND: return "path not found";
    case NO_FREE_HANDLE: return "no free file handle";
    case ACCESS_DENIED: return "access denied";
    case INVALID_HANDLE: return "invalid handle";
    case NOT_ENOUGH_MEMORY: return "not enough memory";
    case NOT_A_PROGRAM: return "not a program";
    case TOO_MANY_PROCESSES: return "too many processes";
    case NOT_SAME_DEVICE: return "not same device";
    case DISK_READ_ERROR: return "disk read error";
    case DISK_FULL: return "disk full";
    case FILE_NOT_ASSIGNED: return "file not assigned";
    case FILE_NOT_OPEN: return "file not open";
    case FILE_NOT_OPEN_FOR_INPUT: return "file not open for input";
    case FILE_NOT_OPEN_FOR_OUTPUT: return "file not open for output";
    case INVALID_NUMBER: return "invalid number";
    case SYSTEM_ERROR: return "system error";
    // A device error number arrives added to HARDWARE_ERROR, so number 0 is the base itself and 2
    // is a drive not ready.
    case HARDWARE_ERROR: return "write-protected disk";
    case HARDWARE_ERROR + 2: return "drive not ready";
    case HARDWARE_ERROR + 4: return "data error";
    default: break;
    }
    // Device error numbers up to 31 without words of their own share this text; from 32 on the
    // code is just an "error".
    if (code > HARDWARE_ERROR && code < HARDWARE_ERROR + 32)
        return "hardware error";
    return "error";
}
