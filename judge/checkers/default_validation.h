// The default output validator of problem packages: the output's tokens against the answer's,
// as its flags ask (case, blanks, floating-point tolerances).
#pragma once

#include "judge/checkers/verdict.h"

#include <string>
#include <string_view>

namespace checkers {

struct ValidatorFlags {
    bool case_sensitive = false;
    bool space_change_sensitive = false;
    /// Below 0: not given.
    double relative_tolerance = -1;
    double absolute_tolerance = -1;

    bool floats() const { return relative_tolerance >= 0 || absolute_tolerance >= 0; }
};

/// The flags from the validator's words after its three files; false with WHY for a word
/// that is no flag, a tolerance that is no number of 0 or more, or one given twice
/// (float_tolerance counts as both).
bool parse_validator_flags(const char* const* words, int count, ValidatorFlags& flags, std::string& why);

/// Accepted when the tokens (runs of bytes between blanks: space, tab, CR, LF, VT, FF) match:
/// byte for byte with case_sensitive, else with ASCII letters of either case alike; where a
/// tolerance is given and the answer's token is a decimal number, the output's must be one
/// within either tolerance. With space_change_sensitive the blanks between, before and after
/// the tokens must be the answer's, byte for byte.
Verdict compare_as_default_validator(std::string_view output, std::string_view answer, const ValidatorFlags& flags);

}  // namespace checkers
