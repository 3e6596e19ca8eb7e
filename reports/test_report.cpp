// The test report, one "key:value" line per fact.
#include "reports/test_report.h"

#include "common/environment.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "reports/report_file.h"
#include "reports/report_keys.h"

namespace {

enum class Verdict : uint8_t { stopped, passed, failed, missing_output };

// What the checkers found. The mark of a pass is the mark text, held by the scorer's state
// until the report is written; a profit mark is one of four short texts.
struct TestOutcome {
    Verdict m_verdict;
    StringView m_mark;
    ShortString<8> m_profit_mark;
    FirstDifference m_difference;  // exact match, failed
    bool m_profit;                 // the profit checker ran: the fields below are set
    bool m_value_passed;
    bool m_allocation_passed;
    String m_claimed;
    String m_reference;
    int32_t m_allocation_value;
};

TestOutcome g_outcome;

StringView verdict_words(Verdict verdict)
{
    switch (verdict) {
    case Verdict::passed: return "passed";
    case Verdict::failed: return "failed";
    case Verdict::missing_output: return "missing-output";
    case Verdict::stopped: break;
    }
    return "stopped";
}

// A sample is the file's bytes, or "<end>" where the file has none left.
void add_sample(StringView key, const ByteSample& sample)
{
    if (sample.m_length == 0)
        report_add(key, "<end>");
    else
        report_add_escaped(key, StringView(sample.m_bytes, sample.m_length));
}

void add_difference(const FirstDifference& difference)
{
    if (!difference.m_found)
        return;
    report_add_number(report_keys::OFFSET, static_cast<int32_t>(difference.m_offset));
    report_add_number(report_keys::LINE, static_cast<int32_t>(difference.m_line));
    report_add_number(report_keys::COLUMN, static_cast<int32_t>(difference.m_column));
    add_sample(report_keys::EXPECTED, difference.m_expected);
    add_sample(report_keys::FOUND, difference.m_found_bytes);
}

// VALUE up to its first line end: a report's line holds one line.
StringView first_line(const String& value)
{
    uint8_t length = 0;
    while (length < value.length() && value[length] != '\r' && value[length] != '\n')
        ++length;
    return StringView(value.data(), length);
}

// The verdict of a checker that judged the output before the scorer, handed on by the judge
// (SCORER_CHECKER_VERDICT, SCORER_CHECKER_MESSAGE, SCORER_CHECKER_POINTS) and recorded as it stands after the
// scorer's own lines, so that the report has one writer. Without a verdict nothing is added.
void add_checker_verdict()
{
    const String verdict = environment_value("SCORER_CHECKER_VERDICT");
    if (verdict.length() == 0)
        return;
    const String message = environment_value("SCORER_CHECKER_MESSAGE");
    report_add(report_keys::CHECKER_VERDICT, first_line(verdict));
    report_add(report_keys::CHECKER_MESSAGE, first_line(message));
    // A checker's partial points, where it gave some.
    const String points = environment_value("SCORER_CHECKER_POINTS");
    if (points.length() != 0)
        report_add(report_keys::CHECKER_POINTS, first_line(points));
}

}  // namespace

void test_report_start()
{
    g_outcome = TestOutcome{};
    report_start(environment_value("SCORER_REPORT").view(), report_name_lookup("SCORER_REPORT_AS_WRITTEN"));
    report_written_at_stop("verdict:stopped\n");
}

void test_report_task(const ScorerState& run) { report_add_escaped(report_keys::TASK, run.m_task_name.view()); }
void test_report_test(const ScorerState& run) { report_add_number(report_keys::TEST, run.m_test_number); }
void test_report_slot(const ScorerState& run) { report_add_number(report_keys::SLOT, run.m_task_slot); }

void test_report_missing_output()
{
    g_outcome.m_verdict = Verdict::missing_output;
    g_outcome.m_mark = "0";
}

bool test_report_wants_difference() { return report_wanted(); }

void test_report_exact_match(bool passed, const String& mark_text, const FirstDifference& difference)
{
    g_outcome.m_verdict = passed ? Verdict::passed : Verdict::failed;
    g_outcome.m_mark = passed ? mark_text.view() : StringView("0");
    g_outcome.m_difference = difference;
}

void test_report_profit(
    bool value_passed, bool allocation_passed, const String& claimed, const String& reference, int32_t allocation_value)
{
    TestOutcome& outcome = g_outcome;
    outcome.m_verdict = value_passed && allocation_passed ? Verdict::passed : Verdict::failed;
    outcome.m_profit_mark.store("(");
    outcome.m_profit_mark.append(value_passed ? '1' : '0');
    outcome.m_profit_mark.append('+');
    outcome.m_profit_mark.append(allocation_passed ? '1' : '0');
    outcome.m_profit_mark.append(')');
    outcome.m_mark = outcome.m_profit_mark.view();
    outcome.m_profit = true;
    outcome.m_value_passed = value_passed;
    outcome.m_allocation_passed = allocation_passed;
    outcome.m_claimed = claimed;
    outcome.m_reference = reference;
    outcome.m_allocation_value = allocation_value;
}

void test_report_finish(const ScorerState& run)
{
    if (!report_wanted())
        return;
    const TestOutcome& outcome = g_outcome;
    report_open();
    report_add(report_keys::VERDICT, verdict_words(outcome.m_verdict));
    if (outcome.m_profit) {
        report_add_number(report_keys::VALUE_PASSED, outcome.m_value_passed);
        report_add_number(report_keys::ALLOCATION_PASSED, outcome.m_allocation_passed);
    }
    report_add_escaped(report_keys::MARK, outcome.m_mark);
    report_add_number(report_keys::TOTAL, run.slot_total(run.m_task_slot));
    if (outcome.m_verdict == Verdict::failed)
        add_difference(outcome.m_difference);
    if (outcome.m_profit) {
        report_add_escaped(report_keys::CLAIMED, outcome.m_claimed.view());
        report_add_escaped(report_keys::REFERENCE, outcome.m_reference.view());
        report_add_number(report_keys::ALLOCATION_VALUE, outcome.m_allocation_value);
    }
    add_checker_verdict();
    if (uint16_t code = report_finish()) {
        String name = environment_value("SCORER_REPORT");
        add_file_name(stop_cause().add("cannot write the report "), name.view()).add(": ").add_code(code);
        stop_here(code);
    }
}
