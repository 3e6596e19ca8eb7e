// hourvane-check-tokens INPUT OUTPUT ANSWER: equal blank-separated tokens.
#include "judge/checkers/checker_program.h"
#include "judge/checkers/comparisons.h"

int main(int argc, char** argv)
{
    // With 0 extra arguments, a word after ANSWER is a usage failure, so the comparison can ignore
    // its last two parameters.
    return checkers::run_checker("hourvane-check-tokens", argc, argv, 0, "",
        [](std::string_view output, std::string_view answer, const char* const*, int) {
            return checkers::compare_tokens(output, answer);
        });
}
