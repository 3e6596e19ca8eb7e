// The lines checker's comparison: line by line, with line ends and trailing blanks set aside.
#include "judge/checkers/comparisons.h"

#include <vector>

namespace checkers {
namespace {

    // CR and LF need no test here, as lines are already cut at them. VT and FF count as content,
    // unlike in the token comparison.
    bool is_trailing_blank(char byte) { return byte == ' ' || byte == '\t'; }

    // The lines of TEXT without their ends and trailing blanks, trailing empty lines dropped.
    std::vector<std::string_view> lines_of(std::string_view text)
    {
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        // A line end that closes the text starts no further line: "a\n" gives just "a".
        while (start < text.size()) {
            std::size_t end = text.find_first_of("\r\n", start);
            // end is where the line's content stops and next is where the following line starts.
            // For "a\r\n\rb" the first line has end 1 and next 3, the second is empty with end 3
            // and next 4, and the last is "b".
            std::size_t next = end;
            if (end == std::string_view::npos)
                end = next = text.size();
            else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                next = end + 2;
            else
                next = end + 1;
            std::string_view line = text.substr(start, end - start);
            while (!line.empty() && is_trailing_blank(line.back()))
                line.remove_suffix(1);
            lines.push_back(line);
            start = next;
        }
        // This runs after the trimming, so lines holding just spaces and tabs go too; empty lines
        // before a non-empty one stay and count.
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

}  // namespace

Verdict compare_lines(std::string_view output, std::string_view answer)
{
    std::vector<std::string_view> found = lines_of(output);
    std::vector<std::string_view> expected = lines_of(answer);
    for (std::size_t index = 0; index < found.size() || index < expected.size(); ++index) {
        std::string_view from_output = index < found.size() ? found[index] : std::string_view();
        std::string_view from_answer = index < expected.size() ? expected[index] : std::string_view();
        if (index >= found.size() || index >= expected.size() || from_output != from_answer) {
            return {Outcome::WrongAnswer,
                "wrong answer line " + std::to_string(index + 1) + ": expected "
                    + (index < expected.size() ? quoted(from_answer) : "<end>") + " found "
                    + (index < found.size() ? quoted(from_output) : "<end>")};
        }
    }
    return {Outcome::Accepted, "ok " + counted(expected.size(), "line")};
}

}  // namespace checkers
