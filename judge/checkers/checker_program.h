// What every built-in checker program does around its comparison: the command line of contest
// checkers (INPUT OUTPUT ANSWER), the files read, one line of words on standard error and the
// verdict as the exit status.
#pragma once

#include "judge/checkers/verdict.h"

#include <string_view>

namespace checkers {

/// Compares the output with the answer; EXTRA holds the arguments after the three files.
using Comparison
    = Verdict (*)(std::string_view output, std::string_view answer, const char* const* extra, int extra_count);

/// Runs the checker NAME with its command line; the exit status. Files that cannot be read
/// and a wrong command line are a checker failure (3): an output that cannot be read is wrong.
int run_checker(std::string_view name, int argc, char** argv, int extra_arguments, std::string_view extra_usage,
    Comparison comparison);

}  // namespace checkers
