// Lines for a person on standard error: why a program stopped or could not do its job, in
// words, beside the exit status and the console texts that scripts rely on.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"

/// One line being put together: the program's name and ": " first, then the parts added.
/// What does not fit the line's room is dropped.
struct DiagnosticLine {
    static constexpr uint16_t ROOM = 640;

    char m_bytes[ROOM] = {};
    uint16_t m_length = 0;

    /// An empty line, not even the program's name yet: for a line kept in global state.
    constexpr DiagnosticLine() = default;
    explicit DiagnosticLine(StringView program);

    DiagnosticLine& add(StringView text);
    DiagnosticLine& add_number(int32_t value);
    /// The words for a code of the file services and the code itself: "file not found (2)";
    /// for platform::SYSTEM_ERROR with the system's own words after them.
    DiagnosticLine& add_code(uint16_t code);
};

/// Writes the line and the platform's line end on standard error at once. The deferred I/O
/// error is neither heeded nor changed, and a failed write is ignored.
void diagnostic_write(const DiagnosticLine& line);

/// The words for a code of the file services or of the text-file layer ("disk full"); "error"
/// for a code that has no words of its own.
StringView code_words(uint16_t code);
