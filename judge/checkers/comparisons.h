// The built-in ways of comparing a contestant's output with the answer, beyond byte by byte.
#pragma once

#include "judge/checkers/verdict.h"

#include <string_view>

namespace checkers {

/// Equal when the lines are equal once the line ends (CR LF, LF or a lone CR), each line's
/// trailing blanks and the trailing empty lines are set aside.
Verdict compare_lines(std::string_view output, std::string_view answer);

/// Equal when the tokens (runs of bytes between blanks: space, tab, CR, LF, VT, FF) are equal.
Verdict compare_tokens(std::string_view output, std::string_view answer);

/// As compare_tokens, but where the answer's token is a decimal number the output's must be
/// one that differs from it by at most EPSILON, absolutely or relative to the answer's.
Verdict compare_floats(std::string_view output, std::string_view answer, double epsilon);

/// A decimal number as people write one: an optional sign, digits with an optional point (at
/// least one digit), an optional exponent; no hexadecimal, no inf or nan. False for others.
bool parse_decimal(std::string_view text, double& value);

/// EPSILON from its text: a decimal number, not negative; false when it is none.
bool parse_epsilon(std::string_view text, double& epsilon);

}  // namespace checkers
