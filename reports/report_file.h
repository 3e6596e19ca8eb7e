// A report file: what became of one run, as "key:value" lines ending in LF, for the judging
// script to read. The file is written anew as TEMP is (common/file_anew.h): the lines go to a
// temporary file beside it, flushed to the disk and renamed over it, so a reader never sees
// half a report.
//
// Lines added before report_open() are held in memory (room for a few short lines) and
// written first; so a program can note what it knows as its run goes on, and a run-time stop
// can still write them out. The deferred I/O error is used from report_open() to
// report_finish() only, which takes it. The DOS images link calls that write nothing
// (report_file_none.cpp): their one segment has no room for reports.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "platform/files.h"

/// Room for the lines held before report_open(): the longest C-escaped short string and two
/// short lines. Lines that do not fit are dropped whole.
inline constexpr uint16_t REPORT_HELD_ROOM = 1100;

/// How the caller asks for its report's name to be looked up: as written when the variable
/// (HOURVANE_REPORT_AS_WRITTEN, SCORER_REPORT_AS_WRITTEN) is "1", else in any letter case, as
/// every other name. A judge that gives exact paths sets it and spares each run the listing of
/// every folder on the way to a report that does not exist yet.
platform::NameLookup report_name_lookup(StringView variable);

/// Starts a report to be written to name, looked up as lookup says; an empty name asks for no
/// report, and then every call below does nothing. Forgets what an earlier report held.
void report_start(StringView name, platform::NameLookup lookup);

/// True when a report was asked for and has not been written yet.
bool report_wanted();

/// Adds the line key ":" value; the value must hold no line end.
void report_add(StringView key, StringView value);
/// Adds the line with the value C-escaped, so that it stays on one line whatever it holds:
/// \r, \n, \t, \\, \" and \x with two lower-case hexadecimal digits for every other byte
/// below 32 or from 127 up (byte 26 is \x1a); any other byte stands for itself.
void report_add_escaped(StringView key, StringView value);
void report_add_number(StringView key, int32_t value);
/// Adds milliseconds as seconds with three decimals: 1234 is "1.234", 5 is "0.005".
void report_add_seconds(StringView key, uint32_t milliseconds);

/// Has a run-time stop write the report: the lines held, then stop_lines (whole lines, LF
/// included), then "stop:" code and "message:" words. Without this a stop writes none.
void report_written_at_stop(StringView stop_lines);

/// Creates the temporary file and writes the lines held; lines added from now on go straight
/// to it. A code left pending by the program is dropped first; a failure is kept for
/// report_finish().
void report_open();

/// Closes the temporary file and renames it over the report. Returns 0, or the code of the
/// first failure since report_open(): then no temporary file is left and an earlier report
/// stays as it was. Afterwards no report is wanted any more.
uint16_t report_finish();

/// Called by the run-time stop with its code and its words (stop_cause_words()): writes the
/// report as report_written_at_stop() asked, if it asked and the report was not opened yet;
/// failures are ignored.
void report_finish_at_stop(uint16_t code, StringView words);
