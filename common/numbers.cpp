// The two number conversions, in integer arithmetic only.
//
// Portable code: no operating-system calls here.
#include "common/numbers.h"

namespace {

// Converts between text and 32-bit values, holding magnitudes unsigned so that the lowest value,
// -2147483648, needs no special case. scan_number reads a number from the start of a run and
// reports where it stopped; text_to_number skips blanks first and accepts the result only if the
// scan used the whole rest. The -1 of hex_digit ends the hexadecimal digits. number_to_text works
// the other way on its own.
int hex_digit(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return -1;
}

}  // namespace

NumberScan scan_number(StringView text)
{
    NumberScan scan;
    uint16_t at = 0;
    bool negative = false;
    if (at < text.m_length && (text.m_data[at] == '+' || text.m_data[at] == '-')) {
        negative = text.m_data[at] == '-';
        ++at;
    }
    uint32_t value = 0;
    if (at < text.m_length && text.m_data[at] == '$') {
        ++at;
        uint16_t first_digit = at;
        for (; at < text.m_length; ++at) {
            int digit = hex_digit(text.m_data[at]);
            if (digit < 0)
                break;
            // The next shift would push out a digit already in the top four bits, so a ninth
            // significant digit fails the scan and m_used points at it. Leading zeros do not
            // count.
            if (value & 0xF0000000u) {
                scan.m_used = at;
                return scan;
            }
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
        scan.m_used = at;
        if (at == first_digit)
            return scan;
        if (at == text.m_length) {
            // A hexadecimal number is a bit pattern: negated without a range test.
            scan.m_ok = true;
            scan.m_value = static_cast<int32_t>(negative ? 0u - value : value);
            return scan;
        }
    } else {
        uint16_t first_digit = at;
        for (; at < text.m_length; ++at) {
            char character = text.m_data[at];
            if (character < '0' || character > '9')
                break;
            // Below 268435456, ten times the value plus 9 is at most 2684354559, which fits 32
            // bits; the sign test at the end refuses what is beyond the signed range.
            if (value >= 0x10000000u) {
                scan.m_used = at;
                return scan;
            }
            value = value * 10 + static_cast<uint32_t>(character - '0');
        }
        scan.m_used = at;
        if (at == first_digit)
            return scan;
    }
    // Zero leaves early because "-0" would fail the sign test below.
    if (value == 0) {
        scan.m_ok = true;
        return scan;
    }
    uint32_t signed_bits = negative ? 0u - value : value;
    int32_t result = static_cast<int32_t>(signed_bits);
    // 2147483648 turns negative as a signed value and is refused, while -2147483648 keeps its sign
    // and passes.
    if ((result < 0) != negative)
        return scan;
    scan.m_ok = true;
    scan.m_value = result;
    return scan;
}

Conversion text_to_number(StringView text)
{
    uint16_t skipped = 0;
    while (skipped < text.m_length && text.m_data[skipped] == ' ')
        ++skipped;
    StringView rest(text.m_data + skipped, static_cast<uint16_t>(text.m_length - skipped));
    NumberScan scan = scan_number(rest);
    Conversion conversion;
    if (scan.m_ok && scan.m_used == rest.m_length) {
        conversion.m_value = scan.m_value;
        return conversion;
    }
    // For two blanks and "12x", 2 skipped and 2 used give position 5, the "x".
    conversion.m_error_position = static_cast<uint16_t>(skipped + scan.m_used + 1);
    return conversion;
}

String number_to_text(int32_t value, uint8_t width, uint8_t maximum)
{
    char digits[11];
    uint8_t count = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    uint8_t text_length = static_cast<uint8_t>(count + (value < 0 ? 1 : 0));
    if (width > maximum)
        width = maximum;
    String text;
    for (uint8_t pad = text_length; pad < width; ++pad)
        text.append(' ');
    if (value < 0)
        text.append('-');
    while (count > 0)
        text.append(digits[--count]);
    // The cut takes the end of the text: 12345 with a maximum of 3 gives "123".
    if (text.m_length > maximum)
        text.m_length = maximum;
    return text;
}
