// hourvane-check-float INPUT OUTPUT ANSWER EPS: tokens, with numbers equal within EPS.
#include "judge/checkers/checker_program.h"
#include "judge/checkers/comparisons.h"

int main(int argc, char** argv)
{
    return checkers::run_checker("hourvane-check-float", argc, argv, 1, "EPS",
        [](std::string_view output, std::string_view answer, const char* const* extra, int) {
            // extra[0] exists because run_checker was told to expect one extra argument and
            // refuses any other number. An EPS that does not parse ends as Failure, so the
            // contestant's output is not blamed for it.
            double epsilon = 0;
            if (!checkers::parse_epsilon(extra[0], epsilon))
                return checkers::Verdict{checkers::Outcome::Failure,
                    "fail EPS is not a decimal number of 0 or more: " + checkers::quoted(extra[0])};
            return checkers::compare_floats(output, answer, epsilon);
        });
}
