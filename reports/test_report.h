// The test report: what the scorer made of one test, for the judging script, in the file that
// SCORER_REPORT names.
//
// The scoring run starts it before anything can stop and notes the task, the test and the
// slot as it uses them; the checkers note what they found. A run-time stop writes what was
// noted with "verdict:stopped", the stop's code and its words. A judge whose checker judged
// the output first hands its verdict on in SCORER_CHECKER_VERDICT, SCORER_CHECKER_MESSAGE and
// SCORER_CHECKER_POINTS (each up to its first line end), which the report records last as
// checker-verdict, checker-message and (where not empty) checker-points; without the first,
// none of them. A build without reports (the
// DOS image, whose one segment has no room for them) links calls that do nothing.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "reports/first_difference.h"
#include "scorer/scorer_state.h"

/// Reads SCORER_REPORT and starts the report; forgets an earlier one.
void test_report_start();

/// The run's own facts, noted as it uses them.
void test_report_task(const ScorerState& run);
void test_report_test(const ScorerState& run);
void test_report_slot(const ScorerState& run);

/// The output file could not be opened: the mark "0".
void test_report_missing_output();

/// True when a failed comparison should find where the files first differ, for the report.
bool test_report_wants_difference();

/// The exact-match checker's verdict; a pass's mark is the mark text (held by the run until
/// the report is written), a fail's is "0", with where the files first differ.
void test_report_exact_match(bool passed, const String& mark_text, const FirstDifference& difference);

/// The profit checker's sub-answers and the values it compared. Its mark is "(", the value
/// mark, "+", the allocation mark, ")": each "1" for a match, as every test with points earns
/// 1, and "0" otherwise.
void test_report_profit(bool value_passed, bool allocation_passed, const String& claimed, const String& reference,
    int32_t allocation_value);

/// Writes the whole report after the scoreboard was saved; a report that cannot be written is
/// a run-time stop with its code.
void test_report_finish(const ScorerState& run);
