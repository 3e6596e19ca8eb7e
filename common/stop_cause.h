// Why a program stopped, in words for a person: the line that a run-time stop writes on
// standard error just before the process exits, beside its "Runtime error" line on standard
// output.
//
// The program names the cause before each step that can stop (stop_cause() starts it anew), or
// at the stop itself when the words need the code. The stop path completes the line with
// stop_cause_complete() and writes it; a stop whose cause nobody named gets the words of its
// code. Code that reports a run elsewhere (a report file written on the stop path) reads the
// same words with stop_cause_words() after stop_cause_complete().
//
// The words: a file's failure names the file and ends with its code, "cannot open the answer
// file ans/cost.r3: path not found (3)"; a value out of range or an overflow (201, 215) names
// the variable or the file and carries no code, "TASK is not set".
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/diagnostic.h"
#include "common/short_string.h"

/// Names the program the lines are for ("scorer", "Hourvane"); called once at start, before
/// the first stop_cause().
void stop_cause_program(StringView name);

/// Starts the cause anew and returns its line, holding "program: " so far, for the words.
DiagnosticLine& stop_cause();

/// Forgets the cause: the step it was named for has passed.
void stop_cause_clear();

/// Adds a file name to line as a person on this platform writes it: the DOS separator "\"
/// shown as the platform's own.
DiagnosticLine& add_file_name(DiagnosticLine& line, StringView name);

/// Called by the stop path with the stop's code: a cause nobody named becomes the words of the
/// code ("a value out of range (201)", "disk full (101)").
void stop_cause_complete(uint16_t code);

/// The line as it stands: "program: words".
const DiagnosticLine& stop_cause_line();

/// The words of the line without "program: "; empty while no cause is named.
StringView stop_cause_words();
