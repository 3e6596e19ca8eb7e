// The profit checker: the claimed value and the contestant's allocation, each against the
// reference value.
#include "scorer/profit/profit_check.h"

#include "common/numbers.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "common/text_file.h"
#include "reports/test_report.h"
#include "scorer/file_failure_stop.h"
#include "scorer/profit/profit_table.h"
#include "scorer/scorer_state.h"

namespace {

constexpr int16_t POINTS_TESTS = 10;
// The points a matching sub-answer earns, for tests 1..10.
constexpr uint8_t POINTS_TABLE[POINTS_TESTS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The level given to each item; items 1..101.
uint8_t g_allocation[PROFIT_ITEMS];

String read_first_line(TextFile& file)
{
    String line = text_read_string(file);
    text_skip_line(file);
    return line;
}

// A matching sub-answer: the test's points go to the slot total, and their text is the mark.
String credit(ScorerState& run)
{
    int16_t test_number = run.m_test_number;
    stop_cause().add("test ").add_number(test_number).add(" of the task profit has no points: only tests 1 to 10 do");
    range_check(test_number, 1, POINTS_TESTS);
    uint8_t points = POINTS_TABLE[test_number - 1];
    uint8_t& total = run.slot_total(run.m_task_slot);
    int32_t sum = static_cast<int32_t>(total) + points;
    stop_cause()
        .add("the points of test ")
        .add_number(test_number)
        .add(" take the total ")
        .add_number(total)
        .add(" above 255");
    range_check(sum, 0, 255);
    stop_cause_clear();
    total = static_cast<uint8_t>(sum);
    return number_to_text(points);
}

String sub_mark(bool matches, ScorerState& run) { return matches ? credit(run) : String(StringView("0")); }

uint8_t& allocation_level(int32_t item)
{
    range_check(item, 1, PROFIT_ITEMS);
    return g_allocation[item - 1];
}

void read_allocation(const ScorerState& run, TextFile& output, int16_t item_count)
{
    for (int32_t item = 1; item <= item_count; ++item) {
        int32_t level = text_read_number(output);
        if (level < 0 || level > 255) {
            stop_cause()
                .add("profit.res gives item ")
                .add_number(item)
                .add(" the level ")
                .add_number(level)
                .add(", outside 0..255");
            stop_here(STOP_RANGE);
        }
        allocation_level(item) = static_cast<uint8_t>(level);
    }
    // A level that is no number is the contestant's fault, not a failure of the run: it and
    // every later level have read as 0, and the test is judged with those levels.
    const TextFile* failed = io_error_file();
    uint16_t code = io_error_take();
    if (code == platform::INVALID_NUMBER)
        return;
    if (code != 0)
        file_failure_stop(run, code, failed, "read");
}

// The levels 102..255 that the allocation may name have no entry: the index check stops them.
int32_t allocation_value(int16_t item_count)
{
    int32_t value = 0;
    for (int32_t item = 1; item <= item_count; ++item) {
        uint8_t level = allocation_level(item);
        if (level > PROFIT_LEVELS) {
            stop_cause()
                .add("profit.res gives item ")
                .add_number(item)
                .add(" the level ")
                .add_number(level)
                .add(", above 101");
        }
        value += profit_entry(item, level);
    }
    return value;
}

}  // namespace

void profit_check(ScorerState& run)
{
    String& line = run.result_line(run.m_task_slot);
    line.append('(');

    String claimed_value = read_first_line(run.m_output_file);
    String reference_value = read_first_line(run.m_scoreboard_and_answer_file);
    bool value_passed = claimed_value == reference_value;
    line.append(sub_mark(value_passed, run).view());

    int16_t item_count = profit_table_load(run);
    read_allocation(run, run.m_output_file, item_count);
    int32_t value = allocation_value(item_count);
    String value_text = number_to_text(value);
    bool allocation_passed = value_text == reference_value;
    String allocation_mark = sub_mark(allocation_passed, run);

    line.append('+');
    line.append(allocation_mark.view());
    line.append(')');
    test_report_profit(value_passed, allocation_passed, claimed_value, reference_value, value);
}
