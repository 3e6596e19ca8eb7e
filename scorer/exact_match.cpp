// The exact-match checker.
#include "scorer/exact_match.h"

#include "common/numbers.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "scorer/file_failure_stop.h"
#include "scorer/scorer_state.h"
#include "scorer/test_report.h"

namespace {

// Passes over the longest stretch that the byte-by-byte loop would pass over without ending:
// equal bytes, each followed in both files by a byte that is no end mark, as far as both
// buffers reach.
// The byte-by-byte loop then goes on from there, so the verdict is the loop's own.
// One pass is all there is: afterwards the shorter buffer holds one byte, which only the loop
// may take.
void skip_equal_stretch(TextFile& output, TextFile& answer)
{
    StringView left = text_buffered(output);
    StringView right = text_buffered(answer);
    uint16_t common = left.m_length < right.m_length ? left.m_length : right.m_length;
    if (common < 2)
        return;
    // The last byte stays unread: the loop's end test looks one byte ahead.
    uint16_t stretch = static_cast<uint16_t>(common - 1);
    if (__builtin_memcmp(left.m_data, right.m_data, common) != 0
        || __builtin_memchr(left.m_data + 1, END_MARK, stretch) != nullptr)
        return;
    text_consume(output, static_cast<uint8_t>(stretch));
    text_consume(answer, static_cast<uint8_t>(stretch));
}

}  // namespace

bool files_match(TextFile& output, TextFile& answer)
{
    uint8_t from_output = 0;
    uint8_t from_answer = 0;
    for (;;) {
        skip_equal_stretch(output, answer);
        from_output = text_read_char(output);
        from_answer = text_read_char(answer);
        if (from_output != from_answer || text_at_end(output) || text_at_end(answer))
            break;
    }
    return from_output == from_answer && text_at_end(output) && text_at_end(answer);
}

void exact_match_check(int16_t slot, const String& mark_text)
{
    bool passed = files_match(g_output_file, g_scoreboard_and_answer_file);
    // A read that failed makes both files look ended: no verdict, and the run stops with its
    // code before a mark could stop it with another.
    file_failure_check("read");
    test_report_exact_match(passed);
    if (!passed) {
        result_line(slot).append('0');
        return;
    }
    Conversion mark = text_to_number(mark_text.view());
    stop_cause().add("MARK is outside -32768..32767: ").add(mark_text.view());
    range_check(mark.m_value, -32768, 32767);
    uint8_t total = slot_total(slot);
    stop_cause().add("MARK ").add(mark_text.view()).add(" overflows the total ").add_number(total);
    int16_t sum = add_checked(total, static_cast<int16_t>(mark.m_value));
    stop_cause().add("MARK ").add(mark_text.view()).add(" takes the total ").add_number(total)
        .add(" outside 0..255");
    range_check(sum, 0, 255);
    stop_cause_clear();
    slot_total(slot) = static_cast<uint8_t>(sum);
    result_line(slot).append(mark_text.view());
}
