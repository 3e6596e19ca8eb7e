// Where two unequal files first differ.
#include "reports/first_difference.h"

#include "platform/files.h"

namespace {

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// Where the next byte stands. A CR ends its line, and an LF right after it belongs to the same
// line end, so the line of the byte after a CR is known only from that byte.
struct Position {
    uint32_t m_line = 1;
    uint32_t m_column = 1;
    bool m_after_cr = false;
};

void advance(Position& at, uint8_t byte, bool lone_lf_ends_line)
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

// The bytes before offset are the same in both files: the answer's are counted, read again
// from its start.
Position position_of(TextFile& answer, uint32_t offset)
{
    Position at;
    bool lone_lf_ends_line = platform::lone_line_feed_ends_line();
    text_rewind(answer);
    uint32_t passed = 0;
    while (passed < offset) {
        StringView ahead = text_buffered(answer);
        if (ahead.m_length == 0) {
            // An empty file's compared content is one byte 26, which is not in the file; past
            // it the file has ended early (or failed, which the caller takes).
            if (passed == 0)
                advance(at, END_MARK, lone_lf_ends_line);
            break;
        }
        uint32_t count = offset - passed < ahead.m_length ? offset - passed : ahead.m_length;
        for (uint32_t at_byte = 0; at_byte < count; ++at_byte)
            advance(at, static_cast<uint8_t>(ahead.m_data[at_byte]), lone_lf_ends_line);
        text_consume(answer, static_cast<uint8_t>(count));
        passed += count;
    }
    return at;
}

// The sample begins with what the comparison took at the offset, and goes on with the
// file's next bytes.
void take_sample(TextFile& file, int16_t taken, ByteSample& sample)
{
    if (taken != NOTHING_TAKEN)
        sample.m_bytes[sample.m_length++] = static_cast<char>(taken);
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

FirstDifference first_difference(
    uint32_t offset, TextFile& output, int16_t output_taken, TextFile& answer, int16_t answer_taken)
{
    FirstDifference difference;
    // A failed read made the files look ended: the comparison's own failure, for the caller.
    if (io_error_pending())
        return difference;
    difference.m_offset = offset;
    take_sample(answer, answer_taken, difference.m_expected);
    take_sample(output, output_taken, difference.m_found_bytes);
    if (io_error_take() != 0)
        return difference;
    Position at = position_of(answer, offset);
    // The answer's byte settles the line of a byte after a CR.
    bool answer_goes_on_with_lf = difference.m_expected.m_length != 0 && difference.m_expected.m_bytes[0] == LF;
    if (at.m_after_cr && !answer_goes_on_with_lf) {
        ++at.m_line;
        at.m_column = 1;
    }
    difference.m_line = at.m_line;
    difference.m_column = at.m_column;
    difference.m_found = io_error_take() == 0;
    return difference;
}
