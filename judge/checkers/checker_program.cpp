// The command line, files and words shared by the built-in checker programs.
#include "judge/checkers/checker_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace checkers {
namespace {

    // The whole file, or false with errno's words in WHY.
    bool read_whole(const char* path, std::string& contents, std::string& why)
    {
        // Binary mode hands the bytes over untranslated, so the comparisons see the line ends as
        // they were written.
        std::FILE* file = std::fopen(path, "rb");
        if (file == nullptr) {
            why = std::strerror(errno);
            return false;
        }
        char buffer[65536];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            contents.append(buffer, count);
        // fread returns 0 at the end of the file and on an error alike; only ferror tells them
        // apart. A folder, for instance, may open and then fail on the first read.
        bool failed = std::ferror(file) != 0;
        // errno is taken before fclose, which may change it.
        if (failed)
            why = std::strerror(errno);
        std::fclose(file);
        return !failed;
    }

    int say(const Verdict& verdict)
    {
        std::fprintf(stderr, "%s\n", verdict.message.c_str());
        return static_cast<int>(verdict.outcome);
    }

}  // namespace

int run_checker(std::string_view name, int argc, char** argv, int extra_arguments, std::string_view extra_usage,
    Comparison comparison)
{
    // The program name and three files make 4, so a checker with one extra argument needs argc to
    // be 5.
    if (argc != 4 + extra_arguments) {
        std::string usage = "fail usage: ";
        usage.append(name).append(" INPUT OUTPUT ANSWER");
        if (!extra_usage.empty())
            usage.append(" ").append(extra_usage);
        return say({Outcome::Failure, usage});
    }
    std::string output;
    std::string answer;
    std::string why;
    // The answer is read first: when neither file can be read, the outcome is Failure and not
    // WrongAnswer.
    if (!read_whole(argv[3], answer, why))
        return say(
            {Outcome::Failure, std::string("fail cannot read the answer ").append(argv[3]).append(": ").append(why)});
    if (!read_whole(argv[2], output, why))
        return say({Outcome::WrongAnswer, std::string("wrong answer cannot read the output: ").append(why)});
    // The argc test above guarantees that extra_arguments entries follow argv + 4. INPUT, argv[1],
    // is never opened.
    return say(comparison(output, answer, argv + 4, extra_arguments));
}

}  // namespace checkers
