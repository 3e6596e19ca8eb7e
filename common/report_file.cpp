// A report file: "key:value" lines, replaced whole through a temporary file.
//
// Portable code: no operating-system calls here; files are reached through platform.h.
#include "common/report_file.h"

#include "common/numbers.h"
#include "common/platform/platform.h"
#include "common/stop_cause.h"

namespace {

constexpr char TEMPORARY_SUFFIX[] = ".$$$";
constexpr uint8_t WRITE_BUFFER_SIZE = 128;

char g_name[256];
char g_temporary_name[256];
bool g_wanted = false;
// Only the view is kept: the bytes behind it must stay valid until the program stops or the report
// is finished.
StringView g_stop_lines;
bool g_written_at_stop = false;

char g_held[REPORT_HELD_ROOM];
uint16_t g_held_length = 0;
// A line that does not fit the room is dropped whole: held lines end where the line began.
uint16_t g_line_start = 0;
bool g_line_dropped = false;

bool g_open = false;
platform::FileHandle g_handle = 0;
uint16_t g_failure = 0;
char g_buffer[WRITE_BUFFER_SIZE];
uint8_t g_buffered = 0;

void note_failure(uint16_t code)
{
    if (g_failure == 0)
        g_failure = code;
}

void flush()
{
    if (g_buffered == 0)
        return;
    uint16_t written = 0;
    if (g_failure == 0) {
        uint16_t code = platform::file_write(g_handle, g_buffer, g_buffered, &written);
        note_failure(code != 0 ? code : written < g_buffered ? platform::DISK_FULL : 0);
    }
    g_buffered = 0;
}

void put(StringView bytes)
{
    if (!g_open) {
        if (g_line_dropped || bytes.m_length > REPORT_HELD_ROOM - g_held_length) {
            g_line_dropped = true;
            g_held_length = g_line_start;
            return;
        }
        __builtin_memcpy(g_held + g_held_length, bytes.m_data, bytes.m_length);
        g_held_length = static_cast<uint16_t>(g_held_length + bytes.m_length);
        return;
    }
    for (uint16_t at = 0; at < bytes.m_length; ++at) {
        if (g_buffered == WRITE_BUFFER_SIZE)
            flush();
        g_buffer[g_buffered++] = bytes.m_data[at];
    }
}

// The C escape of one byte into text; returns how many characters.
uint8_t escape_byte(char byte, char text[4])
{
    const char* digits = "0123456789abcdef";
    uint8_t value = static_cast<uint8_t>(byte);
    text[0] = '\\';
    switch (byte) {
    case '\r': text[1] = 'r'; return 2;
    case '\n': text[1] = 'n'; return 2;
    case '\t': text[1] = 't'; return 2;
    case '\\': text[1] = '\\'; return 2;
    case '"': text[1] = '"'; return 2;
    default: break;
    }
    if (value >= 32 && value < 127) {
        text[0] = byte;
        return 1;
    }
    text[1] = 'x';
    text[2] = digits[value >> 4];
    text[3] = digits[value & 0xF];
    return 4;
}

void begin_line(StringView key)
{
    g_line_start = g_held_length;
    g_line_dropped = false;
    put(key);
    put(":");
}

void end_line() { put("\n"); }

// The temporary name is the report's name and ".$$$"; a name with no room for the suffix is
// refused rather than cut into the name of another file.
uint16_t make_temporary_name()
{
    uint16_t length = 0;
    while (g_name[length] != '\0')
        ++length;
    if (length + sizeof TEMPORARY_SUFFIX - 1 > platform::file_name_limit())
        return platform::PATH_NOT_FOUND;
    __builtin_memcpy(g_temporary_name, g_name, length);
    __builtin_memcpy(g_temporary_name + length, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
    return 0;
}

void close_and_discard()
{
    platform::file_close(g_handle);
    platform::file_remove(g_temporary_name);
    g_open = false;
}

}  // namespace

void report_start(StringView name)
{
    uint16_t length = name.m_length < sizeof g_name - 1 ? name.m_length : sizeof g_name - 1;
    __builtin_memcpy(g_name, name.m_data, length);
    g_name[length] = '\0';
    g_wanted = length > 0;
    g_written_at_stop = false;
    g_held_length = 0;
    g_open = false;
    g_failure = 0;
    g_buffered = 0;
}

bool report_wanted() { return g_wanted; }


void report_add(StringView key, StringView value)
{
    if (!g_wanted)
        return;
    begin_line(key);
    put(value);
    end_line();
}

// The key goes out as it is and only the value is escaped, so a line break inside the value cannot
// start a new report line.
void report_add_escaped(StringView key, StringView value)
{
    if (!g_wanted)
        return;
    begin_line(key);
    for (uint16_t at = 0; at < value.m_length; ++at) {
        char text[4];
        put(StringView(text, escape_byte(value.m_data[at], text)));
    }
    end_line();
}

void report_add_number(StringView key, int32_t value) { report_add(key, number_to_text(value).view()); }

void report_add_seconds(StringView key, uint32_t milliseconds)
{
    if (!g_wanted)
        return;
    String text = number_to_text(static_cast<int32_t>(milliseconds / 1000));
    uint32_t fraction = milliseconds % 1000;
    const char decimals[] = { '.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
        static_cast<char>('0' + fraction % 10) };
    text.append(StringView(decimals, sizeof decimals));
    report_add(key, text.view());
}

void report_written_at_stop(StringView stop_lines)
{
    g_stop_lines = stop_lines;
    g_written_at_stop = true;
}

void report_open()
{
    if (!g_wanted || g_open)
        return;
    g_failure = make_temporary_name();
    if (g_failure != 0)
        return;
    g_failure = platform::file_create(g_temporary_name, &g_handle);
    if (g_failure != 0)
        return;
    g_open = true;
    g_buffered = 0;
    put(StringView(g_held, g_held_length));
}

uint16_t report_finish()
{
    if (!g_wanted)
        return 0;
    report_open();
    g_wanted = false;
    if (!g_open)
        return g_failure;
    flush();
    note_failure(platform::file_close(g_handle));
    g_open = false;
    if (g_failure == 0)
        note_failure(platform::file_rename(g_temporary_name, g_name));
    if (g_failure != 0)
        platform::file_remove(g_temporary_name);
    return g_failure;
}

void report_finish_at_stop(uint16_t code)
{
    if (!g_wanted)
        return;
    if (g_open || !g_written_at_stop) {
        if (g_open)
            close_and_discard();
        g_wanted = false;
        return;
    }
    report_open();
    put(g_stop_lines);
    report_add_number("stop", code);
    report_add_escaped("message", stop_cause_words());
    report_finish();
}
