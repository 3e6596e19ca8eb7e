// No test report: what a build links whose memory has no room for it (the DOS image, in one
// 64 KiB segment). Every call does nothing.
#include "scorer/test_report.h"

void test_report_start() {}
void test_report_task() {}
void test_report_test() {}
void test_report_slot() {}
void test_report_missing_output() {}
void test_report_exact_match(bool) {}
void test_report_profit(bool, bool, const String&, const String&, int32_t) {}
void test_report_finish() {}
