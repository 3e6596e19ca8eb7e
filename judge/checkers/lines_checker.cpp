// hourvane-check-lines INPUT OUTPUT ANSWER: equal lines, line ends and trailing blanks aside.
#include "judge/checkers/checker_program.h"
#include "judge/checkers/comparisons.h"

int main(int argc, char** argv)
{
    return checkers::run_checker("hourvane-check-lines", argc, argv, 0, "",
        [](std::string_view output, std::string_view answer, const char* const*, int) {
            return checkers::compare_lines(output, answer);
        });
}
