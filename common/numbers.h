// The two number conversions: text to a 32-bit signed value, and a value to decimal text.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"

/// What the core conversion made of a run of characters.
struct NumberScan {
    bool m_ok = false;  // a number was formed from the start of the run
    int32_t m_value = 0;
    uint16_t m_used = 0;  // characters taken; the first one not taken is where it stopped
};

/// The core shared by text_to_number() and number read: an optional sign, then decimal digits
/// or "$" and hexadecimal digits. It stops at the first character that is no digit.
NumberScan scan_number(StringView text);

/// The result of text_to_number(): the value, or 0 with the 1-based position where the
/// conversion stopped (length + 1 when it ran to the end).
struct Conversion {
    int32_t m_value = 0;
    uint16_t m_error_position = 0;
};

/// Skips leading blanks (byte 32 only), then needs the whole rest to be one number.
Conversion text_to_number(StringView text);

/// Decimal text of value, "-" in front of a negative one; blanks in front up to width; the
/// whole cut to maximum characters.
String number_to_text(int32_t value, uint8_t width = 0, uint8_t maximum = 255);
