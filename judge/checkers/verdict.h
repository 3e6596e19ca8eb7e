// What a checker decides about one output, in the exit codes that contest checkers use.
#pragma once

#include <string>
#include <string_view>

namespace checkers {

enum class Outcome : int {
    Accepted = 0,
    WrongAnswer = 1,
    PresentationError = 2,
    Failure = 3,
};

struct Verdict {
    Outcome outcome;
    /// One line of words for the judge: "ok 3 lines", "wrong answer line 2: ...".
    std::string message;
};

/// The bytes of TEXT as a message may quote them: at most LIMIT of them, C-escaped, with
/// "..." after a cut.
std::string quoted(std::string_view text, std::size_t limit = 40);

/// "1 line", "3 lines": the count and the noun, which gets an s unless the count is 1.
std::string counted(std::size_t count, std::string_view noun);

}  // namespace checkers
