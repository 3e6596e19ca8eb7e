// The test report, one "key:value" line per fact.
#include "scorer/test_report.h"

#include "common/environment.h"
#include "common/report_file.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"

TestOutcome g_test_outcome;

namespace {

String g_report_name;

// The switch has no default, so a compiler can warn when a new verdict lacks its words; stopped
// leaves the switch for the shared return.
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
    // A failed verdict can come without a difference: the profit checker records none.
    if (!difference.m_found)
        return;
    report_add_number("offset", static_cast<int32_t>(difference.m_offset));
    report_add_number("line", static_cast<int32_t>(difference.m_line));
    report_add_number("column", static_cast<int32_t>(difference.m_column));
    add_sample("expected", difference.m_expected);
    add_sample("found", difference.m_found_bytes);
}

}  // namespace

void test_report_start()
{
    g_test_outcome = TestOutcome {};
    g_report_name = environment_value("SCORER_REPORT");
    report_start(g_report_name.view());
    report_written_at_stop("verdict:stopped\n");
}

bool test_report_wanted() { return report_wanted(); }

void test_report_finish(uint8_t slot_total)
{
    if (!report_wanted())
        return;
    const TestOutcome& outcome = g_test_outcome;
    report_open();
    report_add("verdict", verdict_words(outcome.m_verdict));
    if (outcome.m_profit) {
        report_add_number("value-passed", outcome.m_value_passed);
        report_add_number("allocation-passed", outcome.m_allocation_passed);
    }
    report_add_escaped("mark", outcome.m_mark.view());
    report_add_number("total", slot_total);
    if (outcome.m_verdict == Verdict::failed)
        add_difference(outcome.m_difference);
    if (outcome.m_profit) {
        report_add_escaped("claimed", outcome.m_claimed.view());
        report_add_escaped("reference", outcome.m_reference.view());
        report_add_number("allocation-value", outcome.m_allocation_value);
    }
    if (uint16_t code = report_finish()) {
        add_file_name(stop_cause().add("cannot write the report "), g_report_name.view()).add(": ").add_code(code);
        stop_here(code);
    }
}
