// No test report: what a build links whose memory has no room for it (the DOS image, in one
// 64 KiB segment). Every call does nothing.
#include "reports/test_report.h"

void test_report_start() {}
void test_report_task(const ScorerState&) {}
void test_report_test(const ScorerState&) {}
void test_report_slot(const ScorerState&) {}
void test_report_missing_output() {}
bool test_report_wants_difference() { return false; }
// Never asked for, as no difference is wanted.
FirstDifference first_difference(uint32_t, TextFile&, int16_t, TextFile&, int16_t) { return FirstDifference{}; }
void test_report_exact_match(bool, const String&, const FirstDifference&) {}
void test_report_profit(bool, bool, const String&, const String&, int32_t) {}
void test_report_finish(const ScorerState&) {}
