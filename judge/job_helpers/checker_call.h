// A checker beyond byte for byte, called as problem setters' checkers are: CHECKER INPUT
// OUTPUT ANSWER, exit 0 accepted, 1 wrong answer, 2 presentation error, 7 a part of the marks
// (its points the first number of its words, "points 3 ..."), else it failed.
#pragma once

#include <string>
#include <vector>

namespace job_helpers {

struct CheckerVerdict {
    /// The checker's exit status (as a shell tells it).
    int status = 0;
    /// accepted, wrong-answer, presentation-error or points; empty when the checker failed.
    std::string verdict;
    /// The points of a verdict "points", as its words give them: digits, perhaps with a
    /// fraction ("2.5"); empty when the words name none (the checker failed).
    std::string points;
    /// The first line the checker wrote on either of its outputs, its line end set aside.
    std::string words;
};

/// A checker to call: its program and the words after INPUT OUTPUT ANSWER (the float
/// checker's EPS).
struct CheckerProgram {
    std::string path;
    std::vector<std::string> after;
    /// The most wall time it may take: past it, it is ended and has failed.
    int seconds = 30;
};

/// The checker a checker word of the job names (lines, tokens, float:EPS or program:PATH):
/// the toolkit's hourvane-check-lines, -tokens or -float in the folder CHECKERS, or the
/// program PATH of the contest folder CONTEST.
CheckerProgram checker_program(const std::string& checker, const std::string& checkers, const std::string& contest);

/// Runs CHECKER on INPUT, OUTPUT and ANSWER from the current folder, both its outputs kept in
/// WORDS_FILE (made anew, never through a link); false with WHY when it could not be started.
bool call_checker(const CheckerProgram& checker, const std::string& input, const std::string& output,
    const std::string& answer, const std::string& words_file, CheckerVerdict& verdict, std::string& why);

}  // namespace job_helpers
