// The words the checkers' messages share.
#include "judge/checkers/verdict.h"

#include <cstdio>

namespace checkers {

std::string quoted(std::string_view text, std::size_t limit)
{
    std::string result = "\"";
    for (std::size_t index = 0; index < text.size() && index < limit; ++index) {
        // Where char is signed, bytes from 128 up would be negative and print as more than two hex
        // digits.
        unsigned char byte = static_cast<unsigned char>(text[index]);
        switch (byte) {
        case '\r': result += "\\r"; break;
        case '\n': result += "\\n"; break;
        case '\t': result += "\\t"; break;
        case '\\': result += "\\\\"; break;
        case '"': result += "\\\""; break;
        default:
            // Everything outside printable ASCII is escaped, so byte 7 becomes \x07 and the
            // message stays on one line.
            if (byte < 32 || byte >= 127) {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                result += escape;
            } else {
                result += static_cast<char>(byte);
            }
        }
    }
    result += '"';
    // The limit counts bytes of the text, not escaped characters; the dots follow the closing
    // quote.
    if (text.size() > limit)
        result += "...";
    return result;
}

std::string counted(std::size_t count, std::string_view noun)
{
    // Zero takes the plural too: "0 lines".
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace checkers
