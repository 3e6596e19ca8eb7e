// hourvane-judge-files KEPT KEEP-AS [INPUT INPUT-AS [ERRORS ERRORS-AS]]: between two tests of
// a judging job, keeps the last test's output KEPT as KEEP-AS, lays out the next test's INPUT
// as INPUT-AS, and keeps the last run's standard error ERRORS as ERRORS-AS unless it is empty;
// a "-" for KEPT or ERRORS leaves that alone, a "-" for INPUT removes INPUT-AS. Exit 0, or 1
// after one line on standard error saying what could not be done.
#include "judge/job_helpers/test_files.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: hourvane-judge-files KEPT KEEP-AS [INPUT INPUT-AS [ERRORS ERRORS-AS]]\n");
        return 1;
    }
    const std::string kept = argv[1];
    std::string why;
    bool done = kept == "-" || job_helpers::keep_output(kept, argv[2], why);
    if (done && argc >= 5) {
        const std::string input = argv[3];
        done = input == "-" ? job_helpers::remove_path(argv[4], why) : job_helpers::lay_out_input(input, argv[4], why);
    }
    if (done && argc == 7 && std::string(argv[5]) != "-")
        done = job_helpers::keep_unless_empty(argv[5], argv[6], why);
    if (!done)
        std::fprintf(stderr, "hourvane-judge-files: %s\n", why.c_str());
    return done ? 0 : 1;
}
