// Why a program stopped, in words.
//
// Portable code: no operating-system calls here; the separator comes from platform.h.
#include "common/stop_cause.h"

#include "common/run_time_stop.h"
#include "platform/files.h"

namespace {

// Keeps one line that tells why the program stopped. stop_cause() writes the program's name as
// prefix and notes where the words begin, the caller adds the words, and stop_cause_complete()
// fills in words for the code only while the line is empty.
ShortString<16> g_program;
DiagnosticLine g_line;
// Where the words start: after "program: ".
uint16_t g_words_start = 0;

}  // namespace

void stop_cause_program(StringView name) { g_program.store(name); }

DiagnosticLine& stop_cause()
{
    g_line.m_length = 0;
    g_line.add(g_program.view()).add(": ");
    g_words_start = g_line.m_length;
    return g_line;
}

void stop_cause_clear() { g_line.m_length = 0; }

DiagnosticLine& add_file_name(DiagnosticLine& line, StringView name)
{
    char separator = platform::directory_separator();
    for (uint16_t at = 0; at < name.m_length; ++at) {
        char character = name.m_data[at] == '\\' ? separator : name.m_data[at];
        line.add(StringView(&character, 1));
    }
    return line;
}

void stop_cause_complete(uint16_t code)
{
    // A cause already begun is kept, even when only its prefix stands.
    if (g_line.m_length != 0)
        return;
    DiagnosticLine& line = stop_cause();
    switch (code) {
    case STOP_RANGE: line.add("a value out of range"); break;
    case STOP_INVALID_OPERATION: line.add("invalid operation"); break;
    case STOP_OVERFLOW: line.add("arithmetic overflow"); break;
    default: line.add_code(code); return;
    }
    line.add(" (").add_number(code).add(")");
}

const DiagnosticLine& stop_cause_line() { return g_line; }

StringView stop_cause_words()
{
    // stop_cause_clear() leaves g_words_start as it was, so an empty line must be caught first:
    // with "scorer: " before it, 0 - 8 would wrap to a length of 65528.
    if (g_line.m_length == 0)
        return StringView();
    return StringView(g_line.m_bytes + g_words_start, static_cast<uint16_t>(g_line.m_length - g_words_start));
}
