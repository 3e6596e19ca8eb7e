// Program start, the ending sequence, and the checks that end a program with a run-time stop.
//
// Portable code: no operating-system calls here; the platform layer is reached through
// platform.h only.
#pragma once

#include <cstdint>

/// Run-time stop codes of the checks below.
inline constexpr uint16_t STOP_RANGE = 201;
inline constexpr uint16_t STOP_INVALID_OPERATION = 207;
inline constexpr uint16_t STOP_OVERFLOW = 215;
inline constexpr uint8_t EXIT_BREAK = 255;

/// Binds standard input and output and installs the Ctrl-Break handling. Called once, before
/// the program's own steps.
void runtime_start();

/// Ends the program with the exit status and no message, writing out standard output.
[[noreturn]] void halt(uint8_t status);

/// Ends the program with the line "Runtime error CCC at SSSS:OOOO." and the code's low 8 bits
/// as exit status; where is the code address the stop is reported at.
[[noreturn]] void run_time_stop(uint16_t code, const void* where);

/// Run-time stop with code, reported at the caller's call site.
[[noreturn]] void stop_here(uint16_t code);

/// Returns when minimum <= value <= maximum, else run-time stop 201 at the caller.
void range_check(int32_t value, int32_t minimum, int32_t maximum);

/// 16-bit signed addition; run-time stop 215 at the caller when the sum does not fit.
int16_t add_checked(int16_t left, int16_t right);

/// Run-time stop with the pending deferred I/O error, at the caller, when one is pending.
void io_error_check();

/// Rounds to the nearest integer, an exact half to the even neighbour; run-time stop 207 at
/// the caller when the result does not fit 32-bit signed.
int32_t round_to_int32(long double value);

/// The error location text, "SSSS:OOOO", of a code address (9 characters, no terminator).
void format_error_location(const void* where, char text[9]);
