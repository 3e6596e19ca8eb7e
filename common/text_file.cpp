// Text files and the deferred I/O error.
//
// Portable code: no operating-system calls here; files are reached through platform.h only.
#include "common/text_file.h"

#include "common/numbers.h"

// Buffers reading and writing of text files, with one deferred I/O error shared by them all. A
// failing operation records its code; from then on the calls that ask ready_for_input() or
// ready_for_output() do nothing, on whichever file, until io_error_take() clears it, while opening
// and closing still go ahead. A file is named by text_assign(), then opened, used and closed; the
// standard files can be bound straight to their handles instead. Reads refill the buffer through
// fill(); writes collect in it through put_bytes() and leave through flush(), so m_count means
// bytes read in one state and bytes waiting in the other.
TextFile g_standard_input;
TextFile g_standard_output;

namespace {

// 0 means that no error is pending.
uint16_t g_io_error = 0;
const TextFile* g_io_error_file = nullptr;

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// Records code as the pending error, raised by an operation on file.
void fail(const TextFile& file, uint16_t code)
{
    // The order matters: io_error_set() forgets the file, so the file is recorded after it.
    io_error_set(code);
    g_io_error_file = &file;
}

// --- reading -----------------------------------------------------------------------------

// Makes at least one unread byte available; false at the physical end of the data. A failing
// read records its code and counts as the end.
bool fill(TextFile& file)
{
    if (file.m_index < file.m_count)
        return true;
    // Emptied before the read, so that a failing read leaves no stale bytes to be taken as unread.
    // Views into the buffer stop being valid here.
    file.m_index = 0;
    file.m_count = 0;
    uint16_t got = 0;
    uint16_t code = platform::file_read(file.m_handle, file.m_buffer, TEXT_BUFFER_SIZE, &got);
    if (code != 0) {
        fail(file, code);
        return false;
    }
    file.m_count = static_cast<uint8_t>(got);
    return got != 0;
}

// The next byte without moving, or -1 at the physical end.
int peek(TextFile& file)
{
    if (!fill(file))
        return -1;
    // Without the cast a byte from 128 up could come out negative, and byte 255 would look like
    // the -1 of the end.
    return static_cast<uint8_t>(file.m_buffer[file.m_index]);
}

bool ready_for_input(TextFile& file)
{
    // Asked before the state, so that the first error stays pending and is not replaced by a "not
    // open" code that may only follow from it.
    if (g_io_error != 0)
        return false;
    if (file.m_state != TextFileState::input) {
        fail(file, platform::FILE_NOT_OPEN_FOR_INPUT);
        return false;
    }
    return true;
}

// Passes over the blanks of number read, all bytes up to 32 but the end mark, a buffer-full at
// a time.
void skip_blanks(TextFile& file)
{
    while (fill(file)) {
        const char* next = file.m_buffer + file.m_index;
        const char* end = file.m_buffer + file.m_count;
        // The end mark is itself below 32, so it needs its own test; otherwise number reading
        // would run on past the end of the text.
        while (next < end && static_cast<uint8_t>(*next) <= ' ' && *next != END_MARK)
            ++next;
        file.m_index = static_cast<uint8_t>(next - file.m_buffer);
        if (next < end)
            return;
    }
}

// The number token at the read position: up to 32 bytes above 32. One that ends inside the
// buffer is viewed where it stands; one that runs on past the buffer is gathered into gathered.
StringView take_token(TextFile& file, char (&gathered)[NUMBER_TOKEN_LIMIT])
{
    if (!fill(file))
        return StringView();
    const char* start = file.m_buffer + file.m_index;
    const char* end = file.m_buffer + file.m_count;
    const char* limit = end - start > NUMBER_TOKEN_LIMIT ? start + NUMBER_TOKEN_LIMIT : end;
    const char* next = start;
    while (next<limit&& static_cast<uint8_t>(*next)> ' ')
        ++next;
    // Stopping before the buffer's end proves the token complete, or cut at the limit. The view
    // holds only until the next fill(), so the caller must scan it before reading on.
    if (next < end) {
        file.m_index = static_cast<uint8_t>(next - file.m_buffer);
        return StringView(start, static_cast<uint16_t>(next - start));
    }
    // The token touches the buffer's end and may go on in the next one. m_index has not moved yet,
    // so the part already seen is copied again from its start: with "12" last in the buffer and
    // "34" first in the next, gathered becomes "1234".
    uint8_t length = 0;
    while (length < NUMBER_TOKEN_LIMIT && fill(file)) {
        next = file.m_buffer + file.m_index;
        end = file.m_buffer + file.m_count;
        while (next < end && length<NUMBER_TOKEN_LIMIT&& static_cast<uint8_t>(*next)> ' ')
            gathered[length++] = *next++;
        file.m_index = static_cast<uint8_t>(next - file.m_buffer);
        if (next < end)
            break;
    }
    return StringView(gathered, length);
}

// --- writing -----------------------------------------------------------------------------

void flush(TextFile& file)
{
    if (file.m_count == 0)
        return;
    uint8_t count = file.m_count;
    // The buffer counts as written out even when the write fails.
    file.m_count = 0;
    uint16_t written = 0;
    uint16_t code = platform::file_write(file.m_handle, file.m_buffer, count, &written);
    // A write that reports success but takes fewer bytes counts as a full disk, except on a
    // device, where a short count is accepted.
    if (code != 0)
        fail(file, code);
    else if (!file.m_device && written < count)
        fail(file, platform::DISK_FULL);
}

bool ready_for_output(TextFile& file)
{
    if (g_io_error != 0)
        return false;
    if (file.m_state != TextFileState::output) {
        fail(file, platform::FILE_NOT_OPEN_FOR_OUTPUT);
        return false;
    }
    return true;
}

// Relies on the buffer never being full on entry: it is flushed as soon as it fills, and flush()
// empties it even on failure. So room is at least 1 and each turn makes progress.
void put_bytes(TextFile& file, const char* bytes, uint16_t count)
{
    while (count > 0) {
        uint8_t room = static_cast<uint8_t>(TEXT_BUFFER_SIZE - file.m_count);
        uint8_t part = count < room ? static_cast<uint8_t>(count) : room;
        __builtin_memcpy(file.m_buffer + file.m_count, bytes, part);
        file.m_count = static_cast<uint8_t>(file.m_count + part);
        bytes += part;
        count = static_cast<uint16_t>(count - part);
        if (file.m_count == TEXT_BUFFER_SIZE)
            flush(file);
    }
}

void put_padding(TextFile& file, uint8_t width, uint16_t length)
{
    // Right-aligns by writing blanks first: width 5 and length 3 give two blanks. A text as long
    // as the width or longer gets none and is not cut.
    for (uint16_t pad = length; pad < width; ++pad)
        put_bytes(file, " ", 1);
}

// A device shows every write at once; a disk file waits for a full buffer or the close.
void end_write(TextFile& file)
{
    if (file.m_device)
        flush(file);
}

// --- opening -----------------------------------------------------------------------------

// Platform failures while cutting are ignored: the append goes on at the file's end. Returns
// 0, or the code of a failure to find or reach that end: written anywhere else, the file would
// lose what it holds, so nothing may be written then.
uint16_t cut_end_mark(TextFile& file)
{
    uint32_t size = 0;
    if (uint16_t code = platform::file_seek(file.m_handle, 0, platform::SeekFrom::end, &size))
        return code;
    // Only the last buffer-full is searched for the end mark; an earlier one stays in the file.
    uint32_t tail = size < TEXT_BUFFER_SIZE ? size : TEXT_BUFFER_SIZE;
    uint32_t start = size - tail;
    uint32_t position = 0;
    if (platform::file_seek(file.m_handle, static_cast<int32_t>(start), platform::SeekFrom::start, &position) == 0) {
        uint16_t have = 0;
        // A read may return fewer bytes than asked for, so it is repeated until the tail is
        // complete, a read fails or the data ends. The file's own buffer serves as scratch space;
        // m_count stays 0, so none of this is written out later.
        while (have < tail) {
            uint16_t got = 0;
            uint16_t code
                = platform::file_read(file.m_handle, file.m_buffer + have, static_cast<uint16_t>(tail - have), &got);
            if (code != 0 || got == 0)
                break;
            have = static_cast<uint16_t>(have + got);
        }
        // The first mark in the tail counts, and everything from it on goes. With start 1000 and
        // the mark 40 bytes in, the file is cut at 1040.
        const void* mark = __builtin_memchr(file.m_buffer, END_MARK, have);
        if (mark != nullptr) {
            uint32_t at = start + static_cast<uint32_t>(static_cast<const char*>(mark) - file.m_buffer);
            if (platform::file_seek(file.m_handle, static_cast<int32_t>(at), platform::SeekFrom::start, &position) == 0)
                platform::file_truncate(file.m_handle);
        }
    }
    // Needed whatever happened above, since the reads and seeks have moved the position away from
    // the end.
    return platform::file_seek(file.m_handle, 0, platform::SeekFrom::end, &position);
}

enum class OpenKind : uint8_t { read, read_no_link, create, create_new, append };

// Does not look at a pending error: the file is opened all the same, but an older code stays
// pending and keeps blocking reads and writes until it is taken. The state becomes input or output
// only once everything has succeeded; a failure on a named file leaves it closed.
void open(TextFile& file, OpenKind kind)
{
    // Reopening an open file closes it first, which writes out its waiting bytes and gives back
    // its handle.
    if (file.m_state == TextFileState::input || file.m_state == TextFileState::output)
        text_close(file);
    if (file.m_state == TextFileState::unassigned) {
        fail(file, platform::FILE_NOT_ASSIGNED);
        return;
    }
    file.m_count = 0;
    file.m_index = 0;
    // An empty name stands for standard input or output, chosen by the kind of opening.
    file.m_standard = file.m_name[0] == '\0';
    // The shortened name could belong to a different file, so it is refused here and never reaches
    // the platform.
    if (file.m_name_cut) {
        fail(file, platform::PATH_NOT_FOUND);
        file.m_state = TextFileState::closed;
        return;
    }
    if (file.m_standard) {
        bool input = kind == OpenKind::read || kind == OpenKind::read_no_link;
        file.m_handle = input ? platform::STANDARD_INPUT : platform::STANDARD_OUTPUT;
    } else {
        uint16_t code = 0;
        switch (kind) {
        case OpenKind::read:
            code = platform::file_open(file.m_name, platform::Access::read_only, &file.m_handle);
            break;
        case OpenKind::read_no_link:
            code = platform::file_open(file.m_name, platform::Access::read_only_no_link, &file.m_handle);
            break;
        case OpenKind::create: code = platform::file_create(file.m_name, &file.m_handle); break;
        case OpenKind::create_new: code = platform::file_create_new(file.m_name, &file.m_handle); break;
        case OpenKind::append:
            code = platform::file_open(file.m_name, platform::Access::read_write, &file.m_handle);
            break;
        }
        if (code != 0) {
            fail(file, code);
            file.m_state = TextFileState::closed;
            return;
        }
    }
    if (kind == OpenKind::read || kind == OpenKind::read_no_link) {
        file.m_state = TextFileState::input;
        return;
    }
    file.m_device = platform::file_is_device(file.m_handle);
    // Standard output and devices are written where they stand; only a named disk file is searched
    // for an end mark.
    if (kind == OpenKind::append && !file.m_device && !file.m_standard) {
        if (uint16_t code = cut_end_mark(file)) {
            // The result of this close is ignored, so the code reported is the one that made
            // appending impossible.
            platform::file_close(file.m_handle);
            fail(file, code);
            file.m_state = TextFileState::closed;
            return;
        }
    }
    file.m_state = TextFileState::output;
}

}  // namespace

// --- the deferred I/O error ----------------------------------------------------------------

uint16_t io_error_take()
{
    // Taking the error also clears it, which lets reads and writes work again; 0 is returned when
    // none was pending.
    uint16_t code = g_io_error;
    g_io_error = 0;
    g_io_error_file = nullptr;
    return code;
}

void io_error_set(uint16_t code)
{
    // Replaces a code already pending; setting 0 clears it. The file is forgotten because this
    // code comes without one.
    g_io_error = code;
    g_io_error_file = nullptr;
}

const TextFile* io_error_file() { return g_io_error_file; }

bool io_error_pending() { return g_io_error != 0; }

// --- naming, opening, closing ---------------------------------------------------------------

void text_bind_standard(TextFile& file, platform::FileHandle handle, bool output)
{
    // Resets the whole object without flushing, so bytes still waiting are lost unless the file
    // was closed before. m_standard then makes text_close() leave the handle open.
    file = TextFile{};
    file.m_standard = true;
    file.m_handle = handle;
    file.m_state = output ? TextFileState::output : TextFileState::input;
    file.m_device = output && platform::file_is_device(handle);
}

// Expects a file that is not open: the state becomes closed without a flush and without closing
// the handle. The name ends at its length, the platform's limit or a NUL, whichever comes first.
void text_assign(TextFile& file, StringView name)
{
    uint16_t limit = platform::file_name_limit();
    uint16_t length = 0;
    while (length < name.m_length && length < limit && name.m_data[length] != '\0') {
        file.m_name[length] = name.m_data[length];
        ++length;
    }
    file.m_name[length] = '\0';
    // True only if real characters were left over and the platform refuses such names. With a
    // limit of 12, a name of 12 characters is whole and one of 13 is cut; where long names are not
    // refused, the shortened one is used.
    file.m_name_cut = length == limit && length < name.m_length && name.m_data[length] != '\0'
        && platform::long_file_name_refused();
    file.m_state = TextFileState::closed;
    file.m_count = 0;
    file.m_index = 0;
}

void text_open_read(TextFile& file) { open(file, OpenKind::read); }
void text_open_read_no_link(TextFile& file) { open(file, OpenKind::read_no_link); }
void text_create(TextFile& file) { open(file, OpenKind::create); }
void text_create_new(TextFile& file) { open(file, OpenKind::create_new); }
void text_open_append(TextFile& file) { open(file, OpenKind::append); }

void text_write_out(TextFile& file)
{
    if (ready_for_output(file))
        flush(file);
}

uint32_t text_output_position(TextFile& file)
{
    uint32_t position = 0;
    if (file.m_state != TextFileState::output || file.m_device || file.m_standard)
        return 0;
    if (platform::file_seek(file.m_handle, 0, platform::SeekFrom::current, &position) != 0)
        return 0;
    // Bytes still in the buffer count as written: 512 on the file and 40 waiting give 552.
    return position + file.m_count;
}

void text_cut_back(TextFile& file, uint32_t position)
{
    if (file.m_state != TextFileState::output || file.m_device || file.m_standard)
        return;
    file.m_count = 0;
    uint32_t reached = 0;
    // Cuts only after the seek has succeeded, as otherwise the file would be cut wherever it
    // happened to stand. Failures are not recorded.
    if (platform::file_seek(file.m_handle, static_cast<int32_t>(position), platform::SeekFrom::start, &reached) == 0)
        platform::file_truncate(file.m_handle);
}

void text_sync(TextFile& file)
{
    if (!ready_for_output(file))
        return;
    flush(file);
    // After a failed flush the sync is skipped, so the flush's code stays the pending one.
    if (g_io_error != 0 || file.m_standard)
        return;
    if (uint16_t code = platform::file_sync(file.m_handle))
        fail(file, code);
}

// Works with an error pending too, so the handle is still given back after a failure. Closing a
// file that is not open, or closing it twice, records FILE_NOT_OPEN.
void text_close(TextFile& file)
{
    if (file.m_state != TextFileState::input && file.m_state != TextFileState::output) {
        fail(file, platform::FILE_NOT_OPEN);
        return;
    }
    if (file.m_state == TextFileState::output)
        flush(file);
    // Marked closed before the platform is called, so a failing close is not tried again.
    file.m_state = TextFileState::closed;
    file.m_count = 0;
    file.m_index = 0;
    if (file.m_standard)
        return;
    uint16_t code = platform::file_close(file.m_handle);
    if (code != 0)
        fail(file, code);
}

// --- reading ---------------------------------------------------------------------------------

void text_rewind(TextFile& file)
{
    if (!ready_for_input(file))
        return;
    // Without emptying the buffer, the next reads would still deliver bytes from the old position.
    file.m_count = 0;
    file.m_index = 0;
    uint32_t position = 0;
    if (uint16_t code = platform::file_seek(file.m_handle, 0, platform::SeekFrom::start, &position))
        fail(file, code);
}

uint8_t text_read_char(TextFile& file)
{
    // The end of the data, a failure and a real end mark byte all give END_MARK; only the real
    // byte moves the read position.
    if (!ready_for_input(file) || !fill(file))
        return END_MARK;
    return static_cast<uint8_t>(file.m_buffer[file.m_index++]);
}

// Stops before the line end and leaves it unread, so text_skip_line() must follow to reach the
// next line. With maximum 5, "abcdefg" gives "abcde" and the next read starts at "f".
String text_read_string(TextFile& file, uint8_t maximum)
{
    String text;
    if (!ready_for_input(file))
        return text;
    // Where a lone LF ends a line, an LF is never part of one: it is either a line end or the
    // second byte of CR LF.
    const char line_feed = platform::lone_line_feed_ends_line() ? '\n' : '\r';
    // The byte just peeked at passed the same tests as the run below and there is room for it, so
    // each turn takes at least one byte. A line that crosses the buffer's end is appended piece by
    // piece.
    while (text.m_length < maximum) {
        int next = peek(file);
        if (next < 0 || next == CR || next == END_MARK || next == line_feed)
            break;
        // Take the whole run up to the line end or 26 that the buffer holds at once.
        const char* start = file.m_buffer + file.m_index;
        uint8_t available = static_cast<uint8_t>(file.m_count - file.m_index);
        uint8_t room = static_cast<uint8_t>(maximum - text.m_length);
        uint8_t run = 0;
        while (run < available && run < room && start[run] != '\r' && start[run] != END_MARK && start[run] != line_feed)
            ++run;
        text.append(StringView(start, run));
        file.m_index = static_cast<uint8_t>(file.m_index + run);
    }
    return text;
}

void text_skip_line(TextFile& file)
{
    if (!ready_for_input(file))
        return;
    bool lone_line_feed_ends = platform::lone_line_feed_ends_line();
    for (;;) {
        int next = peek(file);
        // The end mark is not passed over, so text_at_end() still sees it afterwards.
        if (next < 0 || next == END_MARK)
            return;
        ++file.m_index;
        if (next == CR) {
            // peek() may refill the buffer here, so a CR LF pair split between two buffers still
            // counts as one line end.
            if (peek(file) == LF)
                ++file.m_index;
            return;
        }
        if (next == LF && lone_line_feed_ends)
            return;
    }
}

int32_t text_read_number(TextFile& file)
{
    if (!ready_for_input(file))
        return 0;
    // Line ends are blanks too, so the number may stand on a later line.
    skip_blanks(file);
    char gathered[NUMBER_TOKEN_LIMIT];
    StringView token = take_token(file, gathered);
    // No token before the end gives 0 without raising an error of its own.
    if (token.m_length == 0)
        return 0;
    NumberScan scan = scan_number(token);
    // The whole token must be the number: if the scan uses 2 bytes of a 3-byte token, it is
    // invalid. The token has been consumed by then, so the next read starts after it.
    if (!scan.m_ok || scan.m_used != token.m_length) {
        fail(file, platform::INVALID_NUMBER);
        return 0;
    }
    return scan.m_value;
}

bool text_skip_to_token(TextFile& file)
{
    if (!ready_for_input(file))
        return false;
    skip_blanks(file);
    int next = peek(file);
    return next >= 0 && next != END_MARK;
}

bool text_at_end(TextFile& file)
{
    // A pending error reads as the end, so a loop that runs until the end stops after a failure.
    if (!ready_for_input(file))
        return true;
    int next = peek(file);
    return next < 0 || next == END_MARK;
}

// Shows the unread bytes without moving past them; the view holds until the buffer is next
// refilled. text_consume() then takes as many as were used.
StringView text_buffered(TextFile& file)
{
    if (!ready_for_input(file) || !fill(file))
        return StringView();
    return StringView(file.m_buffer + file.m_index, static_cast<uint16_t>(file.m_count - file.m_index));
}

// Nothing is checked: count must not exceed the length text_buffered() returned.
void text_consume(TextFile& file, uint8_t count) { file.m_index = static_cast<uint8_t>(file.m_index + count); }

StringView text_ahead(TextFile& file)
{
    if (!ready_for_input(file))
        return StringView();
    if (file.m_index == file.m_count) {
        const char* bytes = nullptr;
        uint16_t count = 0;
        if (uint16_t code = platform::file_ahead(file.m_handle, &bytes, &count)) {
            fail(file, code);
            return StringView();
        }
        if (bytes != nullptr)
            return StringView(bytes, count);
    }
    if (!fill(file))
        return StringView();
    return StringView(file.m_buffer + file.m_index, static_cast<uint16_t>(file.m_count - file.m_index));
}

void text_pass(TextFile& file, uint16_t count)
{
    // text_ahead() shows the file's own buffer while it holds a byte, the platform's after.
    if (file.m_index < file.m_count)
        file.m_index = static_cast<uint8_t>(file.m_index + count);
    else
        platform::file_pass(file.m_handle, count);
}

// --- writing ---------------------------------------------------------------------------------

void text_write_char(TextFile& file, char character, uint8_t width)
{
    if (!ready_for_output(file))
        return;
    put_padding(file, width, 1);
    put_bytes(file, &character, 1);
    end_write(file);
}

void text_write_string(TextFile& file, StringView text, uint8_t width)
{
    if (!ready_for_output(file))
        return;
    put_padding(file, width, text.m_length);
    put_bytes(file, text.m_data, text.m_length);
    end_write(file);
}

void text_write_number(TextFile& file, int32_t value, uint8_t width)
{
    if (!ready_for_output(file))
        return;
    // The width goes to number_to_text(), so put_padding() is not called here.
    String text = number_to_text(value, width);
    put_bytes(file, text.data(), text.length());
    end_write(file);
}

void text_write_line_end(TextFile& file)
{
    if (!ready_for_output(file))
        return;
    // Lines end in CR LF on every platform, even where reading accepts a lone LF.
    put_bytes(file, "\r\n", 2);
    end_write(file);
}
