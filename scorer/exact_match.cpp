// The exact-match checker.
#include "scorer/exact_match.h"

#include "common/numbers.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "reports/test_report.h"
#include "scorer/file_failure_stop.h"
#include "scorer/scorer_state.h"

namespace {

// The first block compared at once; a block that differs is compared again in parts a
// sixteenth of its size, down to single bytes.
constexpr uint16_t FIRST_BLOCK = 4096;

// How many bytes the two views have equal from their start, up to the shorter one's end.
uint16_t equal_prefix(StringView left, StringView right)
{
    uint16_t common = left.m_length < right.m_length ? left.m_length : right.m_length;
    uint16_t equal = 0;
    uint16_t block = FIRST_BLOCK;
    while (block != 0 && equal < common) {
        uint16_t part = common - equal < block ? static_cast<uint16_t>(common - equal) : block;
        if (__builtin_memcmp(left.m_data + equal, right.m_data + equal, part) == 0)
            equal = static_cast<uint16_t>(equal + part);
        else
            block = static_cast<uint16_t>(block / 16);
    }
    return equal;
}

// Passes over the longest stretch that the byte-by-byte loop would pass over without ending:
// equal bytes, each followed in both files by a byte that is no end mark, as far as the bytes
// at hand of both files reach, in place where the platform reads ahead; returns how many bytes
// it passed. The byte-by-byte loop then goes on from there, so the verdict is the loop's own.
// Where the stretch ends short of the bytes at hand, the loop's next step ends the comparison.
uint16_t skip_equal_stretch(TextFile& output, TextFile& answer)
{
    StringView left = text_ahead(output);
    StringView right = text_ahead(answer);
    uint16_t equal = equal_prefix(left, right);
    if (equal < 2)
        return 0;
    // The last equal byte stays unread: the loop's end test looks one byte ahead. Both views
    // are equal here, so an end mark in one stands in the other too; the byte in front of it is
    // the loop's, whose end test then finds it.
    uint16_t stretch = static_cast<uint16_t>(equal - 1);
    const void* mark = __builtin_memchr(left.m_data + 1, END_MARK, stretch);
    if (mark != nullptr)
        stretch = static_cast<uint16_t>(static_cast<const char*>(mark) - (left.m_data + 1));
    text_pass(output, stretch);
    text_pass(answer, stretch);
    return stretch;
}

// The loop's character read, from the bytes at hand: the next byte, 26 at the physical end or
// with an error pending (as text_read_char()), without filling the file's own small buffer.
uint8_t take_char(TextFile& file)
{
    StringView ahead = text_ahead(file);
    if (ahead.m_length == 0)
        return static_cast<uint8_t>(END_MARK);
    text_pass(file, 1);
    return static_cast<uint8_t>(ahead.m_data[0]);
}

// The loop's end test, as text_at_end(), from the bytes at hand.
bool at_end(TextFile& file)
{
    StringView ahead = text_ahead(file);
    return ahead.m_length == 0 || ahead.m_data[0] == END_MARK;
}

// What the loop's last read took of a file: its byte, or nothing where the file had no byte
// left (the read gave 26 and took nothing). A byte 26 is taken only as a file's first byte,
// since the loop ends in front of any later one.
int16_t taken_byte(uint8_t read, uint32_t offset, bool was_empty)
{
    if (read == static_cast<uint8_t>(END_MARK) && (offset != 0 || was_empty))
        return NOTHING_TAKEN;
    return read;
}

}  // namespace

bool files_match(TextFile& output, TextFile& answer, FirstDifference* where)
{
    // Only for the place of a difference: an empty file's one byte 26 is not in the file.
    bool output_empty = where != nullptr && text_ahead(output).m_length == 0;
    bool answer_empty = where != nullptr && text_ahead(answer).m_length == 0;
    uint32_t offset = 0;
    uint8_t from_output = 0;
    uint8_t from_answer = 0;
    for (;;) {
        offset += skip_equal_stretch(output, answer);
        from_output = take_char(output);
        from_answer = take_char(answer);
        if (from_output != from_answer || at_end(output) || at_end(answer))
            break;
        ++offset;
    }
    bool equal = from_output == from_answer && at_end(output) && at_end(answer);
    if (equal || where == nullptr)
        return equal;
    int16_t output_taken = NOTHING_TAKEN;
    int16_t answer_taken = NOTHING_TAKEN;
    if (from_output != from_answer) {
        output_taken = taken_byte(from_output, offset, output_empty);
        answer_taken = taken_byte(from_answer, offset, answer_empty);
    } else {
        // The same byte, then one file ended: they differ at the next offset.
        ++offset;
    }
    *where = first_difference(offset, output, output_taken, answer, answer_taken);
    return false;
}

void exact_match_check(ScorerState& run)
{
    FirstDifference difference;
    bool passed = files_match(
        run.m_output_file, run.m_scoreboard_and_answer_file, test_report_wants_difference() ? &difference : nullptr);
    // A read that failed makes both files look ended: no verdict, and the run stops with its
    // code before a mark could stop it with another.
    file_failure_check(run, "read");
    test_report_exact_match(passed, run.m_mark_text, difference);
    if (!passed) {
        run.result_line(run.m_task_slot).append('0');
        return;
    }
    const String& mark_text = run.m_mark_text;
    Conversion mark = text_to_number(mark_text.view());
    stop_cause().add("MARK is outside -32768..32767: ").add(mark_text.view());
    range_check(mark.m_value, -32768, 32767);
    uint8_t& total = run.slot_total(run.m_task_slot);
    stop_cause().add("MARK ").add(mark_text.view()).add(" overflows the total ").add_number(total);
    int16_t sum = add_checked(total, static_cast<int16_t>(mark.m_value));
    stop_cause()
        .add("MARK ")
        .add(mark_text.view())
        .add(" takes the total ")
        .add_number(total)
        .add(" to ")
        .add_number(sum)
        .add(", outside 0..255");
    range_check(sum, 0, 255);
    stop_cause_clear();
    total = static_cast<uint8_t>(sum);
    run.result_line(run.m_task_slot).append(mark_text.view());
}
