// Where two unequal files first differ.
#include "scorer/first_difference.h"

#include "common/platform/platform.h"

namespace {

constexpr int16_t ENDED = -1;
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// Where the next byte stands. A CR ends its line, and an LF right after it belongs to the same
// line end, so the line of the byte after a CR is known only from that byte.
struct Position {
    uint32_t m_line = 1;
    uint32_t m_column = 1;
    bool m_after_cr = false;
};

void advance(Position& at, int16_t byte, bool lone_lf_ends_line)
{
    bool line_end_goes_on = at.m_after_cr && byte == LF;
    if (at.m_after_cr && !line_end_goes_on) {
        ++at.m_line;
        at.m_column = 1;
    }
    at.m_after_cr = byte == CR;
    if (byte == LF && (line_end_goes_on || lone_lf_ends_line)) {
        ++at.m_line;
        at.m_column = 1;
    } else {
        ++at.m_column;
    }
}

void reopen(TextFile& file)
{
    text_assign(file, StringView::of_terminated(file.m_name));
    text_open_read(file);
}

// The byte of the compared content at offset, the file standing at it: its first byte may be
// 26, an empty file holds the one byte 26, and a later 26 ends it.
int16_t content_byte(TextFile& file, uint32_t offset)
{
    StringView ahead = text_buffered(file);
    if (ahead.m_length == 0)
        return offset == 0 ? END_MARK : ENDED;
    uint8_t byte = static_cast<uint8_t>(ahead.m_data[0]);
    if (offset != 0 && byte == END_MARK)
        return ENDED;
    return byte;
}

// Passes over the equal bytes that both buffers hold, as long as none is an end mark (the byte
// by byte step decides those), keeping the position; the step then goes on from there.
void pass_equal_stretch(TextFile& output, TextFile& answer, uint32_t& offset, Position& at, bool lone_lf_ends_line)
{
    StringView left = text_buffered(output);
    StringView right = text_buffered(answer);
    uint16_t common = left.m_length < right.m_length ? left.m_length : right.m_length;
    uint16_t equal = 0;
    while (equal < common && left.m_data[equal] == right.m_data[equal] && left.m_data[equal] != END_MARK) {
        advance(at, static_cast<uint8_t>(left.m_data[equal]), lone_lf_ends_line);
        ++equal;
    }
    text_consume(output, static_cast<uint8_t>(equal));
    text_consume(answer, static_cast<uint8_t>(equal));
    offset += equal;
}

void take_sample(TextFile& file, ByteSample& sample)
{
    while (sample.m_length < SAMPLE_SIZE) {
        StringView ahead = text_buffered(file);
        if (ahead.m_length == 0)
            return;
        uint8_t count = static_cast<uint8_t>(SAMPLE_SIZE - sample.m_length);
        if (ahead.m_length < count)
            count = static_cast<uint8_t>(ahead.m_length);
        __builtin_memcpy(sample.m_bytes + sample.m_length, ahead.m_data, count);
        sample.m_length = static_cast<uint8_t>(sample.m_length + count);
        text_consume(file, count);
    }
}

}  // namespace

FirstDifference first_difference(TextFile& output, TextFile& answer)
{
    FirstDifference difference;
    reopen(output);
    reopen(answer);
    if (io_error_take() != 0)
        return difference;
    Position at;
    bool lone_lf_ends_line = platform::lone_line_feed_ends_line();
    for (;;) {
        // The first byte is compared even when it is an end mark, or in an empty file.
        if (difference.m_offset != 0)
            pass_equal_stretch(output, answer, difference.m_offset, at, lone_lf_ends_line);
        int16_t from_output = content_byte(output, difference.m_offset);
        int16_t from_answer = content_byte(answer, difference.m_offset);
        if (from_output != from_answer) {
            // The answer's byte settles the line of a byte after a CR.
            if (at.m_after_cr && from_answer != LF) {
                ++at.m_line;
                at.m_column = 1;
            }
            break;
        }
        if (from_output == ENDED)
            return difference;
        // An empty file's one byte is not in the file.
        if (text_buffered(output).m_length != 0)
            text_consume(output, 1);
        if (text_buffered(answer).m_length != 0)
            text_consume(answer, 1);
        ++difference.m_offset;
        advance(at, from_output, lone_lf_ends_line);
    }
    difference.m_line = at.m_line;
    difference.m_column = at.m_column;
    if (io_error_take() != 0)
        return difference;
    take_sample(answer, difference.m_expected);
    take_sample(output, difference.m_found_bytes);
    difference.m_found = io_error_take() == 0;
    return difference;
}
