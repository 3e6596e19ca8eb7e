// The test report: what the scorer made of one test, for the judging script, in the file that
// SCORER_REPORT names.
//
// The scoring run starts it before anything can stop and notes the task, the test and the
// slot as it uses them; the checkers note what they found in g_test_outcome. A run-time stop
// writes what was noted with "verdict:stopped", the stop's code and its words.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "scorer/first_difference.h"

enum class Verdict : uint8_t { stopped, passed, failed, missing_output };

/// What the checkers found, beside the mark they appended.
struct TestOutcome {
    Verdict m_verdict = Verdict::stopped;
    String m_mark;  ///< the per-test mark, whole even where the result line had no room
    FirstDifference m_difference;  ///< exact match, failed: where the files first differ
    bool m_profit = false;  ///< the profit checker ran: the fields below are set
    bool m_value_passed = false;
    bool m_allocation_passed = false;
    String m_claimed;
    String m_reference;
    int32_t m_allocation_value = 0;
};

extern TestOutcome g_test_outcome;

/// Reads SCORER_REPORT and starts the report; forgets an earlier outcome.
void test_report_start();

/// True when a report is being made: the checkers find their details only then.
bool test_report_wanted();

/// Writes the whole report after the scoreboard was saved; a report that cannot be written is
/// a run-time stop with its code.
void test_report_finish(uint8_t slot_total);
