// A report file: "key:value" lines, replaced whole through a temporary file.
//
// Portable code: no operating-system calls here; the file is a text file written anew.
#include "reports/report_file.h"
#include "reports/report_keys.h"

#include "common/environment.h"
#include "common/file_anew.h"
#include "common/numbers.h"
#include "common/text_file.h"

namespace {

char g_name[256];
platform::NameLookup g_lookup = platform::NameLookup::any_case;
bool g_wanted = false;
StringView g_stop_lines;
bool g_written_at_stop = false;

char g_held[REPORT_HELD_ROOM];
uint16_t g_held_length = 0;
// A line that does not fit the room is dropped whole: held lines end where the line began.
uint16_t g_line_start = 0;
bool g_line_dropped = false;

bool g_open = false;
TextFile g_file;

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
    text_write_string(g_file, bytes);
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

// A report cut short leaves nothing: its temporary file goes.
void discard()
{
    text_close(g_file);
    platform::file_remove(g_file.m_name);
    g_open = false;
}

}  // namespace

platform::NameLookup report_name_lookup(StringView variable)
{
    String value = environment_value(variable);
    bool as_written = value.length() == 1 && value.data()[0] == '1';
    return as_written ? platform::NameLookup::as_written : platform::NameLookup::any_case;
}

void report_start(StringView name, platform::NameLookup lookup)
{
    g_lookup = lookup;
    uint16_t length = name.m_length < sizeof g_name - 1 ? name.m_length : sizeof g_name - 1;
    __builtin_memcpy(g_name, name.m_data, length);
    g_name[length] = '\0';
    g_wanted = length > 0;
    g_written_at_stop = false;
    g_held_length = 0;
    g_open = false;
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
    const char decimals[] = {'.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
        static_cast<char>('0' + fraction % 10)};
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
    // Nothing the program left pending may keep the report from being written.
    io_error_take();
    text_create_anew(g_file, StringView::of_terminated(g_name), g_lookup);
    g_open = true;
    put(StringView(g_held, g_held_length));
}

uint16_t report_finish()
{
    if (!g_wanted)
        return 0;
    report_open();
    g_wanted = false;
    g_open = false;
    return text_commit_anew(g_file);
}

void report_finish_at_stop(uint16_t code, StringView words)
{
    if (!g_wanted)
        return;
    if (g_open || !g_written_at_stop) {
        if (g_open)
            discard();
        g_wanted = false;
        return;
    }
    report_open();
    put(g_stop_lines);
    report_add_number(report_keys::STOP, code);
    report_add_escaped(report_keys::MESSAGE, words);
    report_finish();
}
