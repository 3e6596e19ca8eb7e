// Reads the blank-separated tokens of a text one at a time.
#pragma once

#include <string_view>

namespace checkers {

class TokenReader {
public:
    explicit TokenReader(std::string_view text)
        : m_text(text)
    {
    }

    /// The next token, or false at the end of the text.
    bool next(std::string_view& token);

private:
    std::string_view m_text;
    std::size_t m_position{0};
};

}  // namespace checkers
