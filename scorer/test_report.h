// The test report: what the scorer made of one test, for the judging script, in the file that
// SCORER_REPORT names.
//
// The scoring run starts it before anything can stop and notes the task, the test and the
// slot as it uses them; the checkers note what they found. A run-time stop writes what was
// noted with "verdict:stopped", the stop's code and its words. A build without reports (the
// DOS image, whose one segment has no room for them) links calls that do nothing.
#pragma once

#include <cstdint>

#include "common/short_string.h"

/// Reads SCORER_REPORT and starts the report; forgets an earlier one.
void test_report_start();

/// The run's own facts, from the scorer's state, noted as it uses them.
void test_report_task();
void test_report_test();
void test_report_slot();

/// The output file could not be opened: the mark "0".
void test_report_missing_output();

/// The exact-match checker's verdict; a pass's mark is the mark text. For a fail, while a
/// report is wanted, where the two files first differ is found by reading them again (they
/// stay open at some point); a failure to read them again is taken and changes nothing.
void test_report_exact_match(bool passed);

/// The profit checker's sub-answers and the values it compared. Its mark is "(", the value
/// mark, "+", the allocation mark, ")": each "1" for a match, as every test with points earns
/// 1, and "0" otherwise.
void test_report_profit(bool value_passed, bool allocation_passed, const String& claimed, const String& reference,
    int32_t allocation_value);

/// Writes the whole report after the scoreboard was saved; a report that cannot be written is
/// a run-time stop with its code.
void test_report_finish();
