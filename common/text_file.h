// Text files: named files read and written through a 128-byte buffer, lines ending in CR LF,
// Ctrl-Z (byte 26) as the end mark, and one deferred I/O error per program. A line read ends at
// CR (CR LF counting once), and also at a lone LF where the platform says so
// (platform::lone_line_feed_ends_line()); what the files write always ends lines in CR LF.
//
// A failing operation never stops the program: it records its code as the pending deferred
// I/O error, and while a code is pending every read, write, line skip and end test does
// nothing. Only io_error_take() reads and clears it.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "platform/files.h"

inline constexpr uint8_t TEXT_BUFFER_SIZE = 128;
inline constexpr uint8_t NUMBER_TOKEN_LIMIT = 32;
inline constexpr char END_MARK = 26;

enum class TextFileState : uint8_t { unassigned, closed, input, output };

struct TextFile {
    TextFileState m_state = TextFileState::unassigned;
    bool m_device = false;
    bool m_standard = false;
    bool m_name_cut = false;  // the name given was longer than the platform's limit
    platform::FileHandle m_handle = 0;
    uint8_t m_count = 0;    // input: valid bytes in the buffer; output: bytes waiting
    uint8_t m_index = 0;    // input: the next byte to deliver
    char m_name[256] = {};  // NUL-terminated; empty for standard input or output
    char m_buffer[TEXT_BUFFER_SIZE] = {};
};

extern TextFile g_standard_input;
extern TextFile g_standard_output;

/// The pending deferred I/O error, then none: the only way to clear it.
uint16_t io_error_take();

/// True while a deferred I/O error is pending; clears nothing.
bool io_error_pending();

/// Records code as the pending deferred I/O error, replacing an earlier one.
void io_error_set(uint16_t code);

/// The text file whose operation recorded the pending code, for the words of a stop; nullptr
/// when none is pending or it was set by io_error_set().
const TextFile* io_error_file();

/// Binds a text file to a standard handle, open for input or output; nothing is opened.
void text_bind_standard(TextFile& file, platform::FileHandle handle, bool output);

/// Name assignment: closed, buffer empty, the name cut to the platform's limit and at a NUL.
/// Where the platform refuses long names, a name that had to be cut at the limit opens
/// nothing: every open fails with 3 (path not found), as the cut name may name another file.
void text_assign(TextFile& file, StringView name);

void text_open_read(TextFile& file);
/// Open for reading of a file that must be the named entry itself: a symbolic link opens
/// nothing (5).
void text_open_read_no_link(TextFile& file);
void text_create(TextFile& file);
/// Creates the file as a new one after removing the entry of its name (a link goes, never what
/// it points to), without following a link (platform::file_create_new(): a name made beside a
/// final name, taken as it is).
void text_create_new(TextFile& file);
/// Opens an existing file for writing at its end; a Ctrl-Z among its last 128 bytes is cut off
/// together with everything after it.
void text_open_append(TextFile& file);
/// Writes out the waiting bytes of a file open for output; with an error pending it does
/// nothing.
void text_write_out(TextFile& file);
/// Where the next byte written to a disk file open for output lands, counted from its start;
/// 0 for anything else.
uint32_t text_output_position(TextFile& file);
/// Drops the waiting bytes and cuts a disk file open for output back to position (one that
/// text_output_position() gave), so that a write that failed part-way leaves nothing of
/// itself; platform failures are ignored. Nothing happens to a device or an unopened file.
void text_cut_back(TextFile& file, uint32_t position);
/// Writes out the waiting bytes of a file open for output and has the platform put them on
/// the disk; with an error pending it does nothing.
void text_sync(TextFile& file);
void text_close(TextFile& file);

/// Puts a file open for input back at its start, through the handle it was opened with (the
/// same file, whatever its name now leads to); the buffer is emptied. With an error pending it
/// does nothing; a file not open for input sets 104, a failed seek its code.
void text_rewind(TextFile& file);

/// The next byte, 26 included; 26 at the physical end or with an error pending.
uint8_t text_read_char(TextFile& file);
/// The rest of the current line up to its line end or 26, at most maximum characters;
/// consumes nothing of the line end.
String text_read_string(TextFile& file, uint8_t maximum = 255);
/// Skips blanks (0..32 but 26), then converts a token of at most 32 bytes above 32; an empty
/// token gives 0, a bad one 0 and error 106.
int32_t text_read_number(TextFile& file);
/// Moves past the next line end: CR and one LF right after it, or a lone LF where that ends a
/// line; stops in front of 26.
void text_skip_line(TextFile& file);
/// Skips the blanks that number read skips; true when a number token follows, false at the
/// physical end, in front of a 26 and with an error pending.
bool text_skip_to_token(TextFile& file);
/// True at the physical end, in front of a 26, and with an error pending.
bool text_at_end(TextFile& file);

/// The bytes that the next reads will deliver, as far as the buffer holds them; fills the
/// buffer first when it is used up. Empty at the physical end or with an error pending.
StringView text_buffered(TextFile& file);
/// Passes over count bytes of what text_buffered() returned.
void text_consume(TextFile& file, uint8_t count);

/// The bytes that the next reads will deliver, as many as lie at hand in one place, in place:
/// the rest of the file's own buffer, else, where the platform reads the file ahead
/// (platform::file_ahead()), its buffer, else the file's buffer filled. Empty at the physical
/// end and with an error pending; a failing read records its code, as a read does.
StringView text_ahead(TextFile& file);
/// Passes over count bytes of what text_ahead() returned.
void text_pass(TextFile& file, uint16_t count);

void text_write_char(TextFile& file, char character, uint8_t width = 0);
void text_write_string(TextFile& file, StringView text, uint8_t width = 0);
void text_write_number(TextFile& file, int32_t value, uint8_t width = 0);
void text_write_line_end(TextFile& file);
