// Tokens: the runs of bytes between blanks.
#include "judge/checkers/token_reader.h"

namespace checkers {
namespace {

    bool is_blank(char byte)
    {
        return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\v' || byte == '\f';
    }

}  // namespace

bool TokenReader::next(std::string_view& token)
{
    while (m_position < m_text.size() && is_blank(m_text[m_position]))
        ++m_position;
    // With nothing but blanks left, token keeps its earlier value and further calls go on
    // returning false.
    if (m_position == m_text.size())
        return false;
    std::size_t start = m_position;
    while (m_position < m_text.size() && !is_blank(m_text[m_position]))
        ++m_position;
    // The token is a view into the reader's text, so that text must outlive it.
    token = m_text.substr(start, m_position - start);
    return true;
}

}  // namespace checkers
