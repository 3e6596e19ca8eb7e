// No report files: what a build links whose memory has no room for them (the DOS images, in
// one 64 KiB segment). No report is ever wanted, and every call does nothing.
//
// Portable code: no operating-system calls here.
#include "reports/report_file.h"

platform::NameLookup report_name_lookup(StringView) { return platform::NameLookup::any_case; }
void report_start(StringView, platform::NameLookup) {}
bool report_wanted() { return false; }
void report_add(StringView, StringView) {}
void report_add_escaped(StringView, StringView) {}
void report_add_number(StringView, int32_t) {}
void report_add_seconds(StringView, uint32_t) {}
void report_written_at_stop(StringView) {}
void report_open() {}
uint16_t report_finish() { return 0; }
void report_finish_at_stop(uint16_t, StringView) {}
