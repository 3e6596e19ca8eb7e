// hourvane-default-validator INPUT ANSWER FEEDBACK_DIR [FLAG...] < OUTPUT: the default output
// validator of problem packages. Exit 42 accepts, 43 rejects; 1 is a failure of its own (a
// wrong command line, a flag it does not know, an answer it cannot read). Its one line of
// words goes to FEEDBACK_DIR/judgemessage.txt and to standard error.
#include "judge/checkers/default_validation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int ACCEPTED = 42;
constexpr int REJECTED = 43;
constexpr int FAILED = 1;

bool read_all(std::FILE* file, std::string& contents)
{
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        contents.append(buffer, count);
    return std::ferror(file) == 0;
}

int say(const char* feedback, const std::string& words, int status)
{
    std::fprintf(stderr, "%s\n", words.c_str());
    if (feedback != nullptr) {
        std::string path = feedback;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += "judgemessage.txt";
        if (std::FILE* message = std::fopen(path.c_str(), "w")) {
            std::fprintf(message, "%s\n", words.c_str());
            std::fclose(message);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return say(
            nullptr, "fail usage: hourvane-default-validator INPUT ANSWER FEEDBACK_DIR [FLAG...] < OUTPUT", FAILED);
    checkers::ValidatorFlags flags;
    std::string why;
    if (!checkers::parse_validator_flags(argv + 4, argc - 4, flags, why))
        return say(argv[3], "fail " + why, FAILED);
    std::string answer;
    std::FILE* answer_file = std::fopen(argv[2], "rb");
    if (answer_file == nullptr || !read_all(answer_file, answer)) {
        if (answer_file != nullptr)
            std::fclose(answer_file);
        return say(
            argv[3], std::string("fail cannot read the answer ") + argv[2] + ": " + std::strerror(errno), FAILED);
    }
    std::fclose(answer_file);
    std::string output;
    if (!read_all(stdin, output))
        return say(argv[3], std::string("wrong answer cannot read the output: ") + std::strerror(errno), REJECTED);
    checkers::Verdict verdict = checkers::compare_as_default_validator(output, answer, flags);
    return say(argv[3], verdict.message, verdict.outcome == checkers::Outcome::Accepted ? ACCEPTED : REJECTED);
}
