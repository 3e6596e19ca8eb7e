// The built-in checkers of hourvane-judge: each comparison over a table of outputs and
// answers, and the programs' command line, words and exit statuses.
#include "judge/checkers/comparisons.h"
#include "judge/checkers/verdict.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

using checkers::Outcome;

namespace {

struct Case {
    const char* name;
    std::string output;
    std::string answer;
    Outcome outcome;
    const char* message;
};

void expect_cases(const std::vector<Case>& cases, checkers::Verdict (*compare)(std::string_view, std::string_view))
{
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        checkers::Verdict verdict = compare(each.output, each.answer);
        EXPECT_EQ(verdict.outcome, each.outcome);
        EXPECT_EQ(verdict.message, each.message);
    }
}

}  // namespace

TEST(LinesChecker, LineEndsTrailingBlanksAndEmptyLinesAreSetAside)
{
    expect_cases(
        {
            {"same bytes", "1 2\r\n3\r\n", "1 2\r\n3\r\n", Outcome::Accepted, "ok 2 lines"},
            {"LF against CR LF", "1 2\n3\n", "1 2\r\n3\r\n", Outcome::Accepted, "ok 2 lines"},
            {"lone CR ends a line", "1 2\r3", "1 2\r\n3\r\n", Outcome::Accepted, "ok 2 lines"},
            {"no final line end", "1 2\r\n3", "1 2\r\n3\r\n", Outcome::Accepted, "ok 2 lines"},
            {"trailing blanks and tabs", "1 2 \t\r\n3  \r\n", "1 2\r\n3\r\n", Outcome::Accepted, "ok 2 lines"},
            {"trailing empty lines", "1 2\r\n3\r\n\r\n\n  \n", "1 2\r\n3\r\n", Outcome::Accepted, "ok 2 lines"},
            {"one line", "x", "x\r\n", Outcome::Accepted, "ok 1 line"},
            {"both empty", "", "\r\n", Outcome::Accepted, "ok 0 lines"},
            {"leading blanks count", " 1 2\r\n3\r\n", "1 2\r\n3\r\n", Outcome::WrongAnswer,
                "wrong answer line 1: expected \"1 2\" found \" 1 2\""},
            {"two blanks for one", "1  2\r\n3\r\n", "1 2\r\n3\r\n", Outcome::WrongAnswer,
                "wrong answer line 1: expected \"1 2\" found \"1  2\""},
            {"an empty line inside counts", "1 2\r\n\r\n3\r\n", "1 2\r\n3\r\n", Outcome::WrongAnswer,
                "wrong answer line 2: expected \"3\" found \"\""},
            {"a line missing", "1 2\r\n", "1 2\r\n3\r\n", Outcome::WrongAnswer,
                "wrong answer line 2: expected \"3\" found <end>"},
            {"a line too many", "1 2\r\n3\r\n4\r\n", "1 2\r\n3\r\n", Outcome::WrongAnswer,
                "wrong answer line 3: expected <end> found \"4\""},
            {"a Ctrl-Z is a byte", "1\x1a\r\n", "1\r\n", Outcome::WrongAnswer,
                "wrong answer line 1: expected \"1\" found \"1\\x1a\""},
        },
        checkers::compare_lines);
}

TEST(TokensChecker, BlanksOfEveryKindSeparateTokens)
{
    expect_cases(
        {
            {"same bytes", "1 2\r\n", "1 2\r\n", Outcome::Accepted, "ok 2 tokens"},
            {"blanks of every kind", "\t1\n\n2 \v\f3", "1 2 3\r\n", Outcome::Accepted, "ok 3 tokens"},
            {"both empty", " \r\n", "", Outcome::Accepted, "ok 0 tokens"},
            {"a token differs", "1 3\r\n", "1 2\r\n", Outcome::WrongAnswer,
                "wrong answer token 2: expected \"2\" found \"3\""},
            {"numbers are text", "0.30\r\n", "0.3\r\n", Outcome::WrongAnswer,
                "wrong answer token 1: expected \"0.3\" found \"0.30\""},
            {"a token missing", "1\r\n", "1 2\r\n", Outcome::WrongAnswer,
                "wrong answer token 2: expected \"2\" found <end>"},
            {"a token too many", "1 2 3", "1 2", Outcome::WrongAnswer,
                "wrong answer token 3: expected <end> found \"3\""},
            {"bytes above 127 quoted", "caf\xc3\xa9", "cafe", Outcome::WrongAnswer,
                "wrong answer token 1: expected \"cafe\" found \"caf\\xc3\\xa9\""},
        },
        checkers::compare_tokens);
}

TEST(FloatChecker, NumbersAreEqualWithinEpsilonAbsoluteOrRelative)
{
    struct FloatCase {
        const char* name;
        std::string output;
        std::string answer;
        double epsilon;
        Outcome outcome;
        const char* message;
    };
    const FloatCase cases[] = {
        {"sum of tenths", "0.30000000000000004\r\n", "0.3\r\n", 1e-9, Outcome::Accepted, "ok 1 token"},
        {"absolute, just inside", "1.0000009", "1", 1e-6, Outcome::Accepted, "ok 1 token"},
        {"absolute, just outside", "1.0000011", "1", 1e-6, Outcome::WrongAnswer,
            "wrong answer token 1: expected \"1\" found \"1.0000011\" (differs by 1.1e-06, more than 1e-06)"},
        {"relative for large numbers", "1000001", "1000000", 1e-6, Outcome::Accepted, "ok 1 token"},
        {"relative, outside", "1000002", "1000000", 1e-6, Outcome::WrongAnswer,
            "wrong answer token 1: expected \"1000000\" found \"1000002\" (differs by 2, more than 1e-06)"},
        {"exponents and signs", "-2.5e3 +.5 5.", "-2500 0.5 5", 0, Outcome::Accepted, "ok 3 tokens"},
        {"words stay exact", "yes 2.0", "yes 2", 1e-6, Outcome::Accepted, "ok 2 tokens"},
        {"a word that differs", "no 2", "yes 2", 1e-6, Outcome::WrongAnswer,
            "wrong answer token 1: expected \"yes\" found \"no\""},
        {"a word for a number", "abc", "1.5", 1e-6, Outcome::WrongAnswer,
            "wrong answer token 1: expected a number \"1.5\" found \"abc\""},
        {"nan is no number", "nan", "1.5", 1e6, Outcome::WrongAnswer,
            "wrong answer token 1: expected a number \"1.5\" found \"nan\""},
        {"hexadecimal is no number", "0x1p0", "1", 1e-6, Outcome::WrongAnswer,
            "wrong answer token 1: expected a number \"1\" found \"0x1p0\""},
        {"an exponent without digits", "1e", "1", 1e-6, Outcome::WrongAnswer,
            "wrong answer token 1: expected a number \"1\" found \"1e\""},
        {"a number missing", "1", "1 2", 1e-6, Outcome::WrongAnswer,
            "wrong answer token 2: expected \"2\" found <end>"},
    };
    for (const FloatCase& each : cases) {
        SCOPED_TRACE(each.name);
        checkers::Verdict verdict = checkers::compare_floats(each.output, each.answer, each.epsilon);
        EXPECT_EQ(verdict.outcome, each.outcome);
        EXPECT_EQ(verdict.message, each.message);
    }
}

TEST(FloatChecker, EpsilonIsADecimalNumberOfZeroOrMore)
{
    const std::pair<const char*, bool> cases[] = {
        {"1e-6", true},
        {"0", true},
        {"0.5", true},
        {"-0", false},
        {"-1e-6", false},
        {"", false},
        {"x", false},
        {"inf", false},
        {"1e-6x", false},
    };
    for (auto [text, valid] : cases) {
        double epsilon = -1;
        EXPECT_EQ(checkers::parse_epsilon(text, epsilon), valid) << text;
    }
}

TEST(CheckerWords, QuotesAreCutAndEscaped)
{
    EXPECT_EQ(checkers::quoted(""), "\"\"");
    EXPECT_EQ(checkers::quoted("a\"\\\t\r\n\x7f"), "\"a\\\"\\\\\\t\\r\\n\\x7f\"");
    EXPECT_EQ(checkers::quoted(std::string(41, 'x')), "\"" + std::string(40, 'x') + "\"...");
    EXPECT_EQ(checkers::quoted(std::string(40, 'x')), "\"" + std::string(40, 'x') + "\"");
}

namespace {

struct ProgramRun {
    int status;
    std::string words;
};

// Runs a built checker in FOLDER with the arguments; its exit status and standard error.
ProgramRun run_program(const std::filesystem::path& folder, const std::string& arguments)
{
    std::string command = "cd '" + folder.string() + "' && " + arguments + " 2>words >/dev/null";
    int status = std::system(command.c_str());
    std::ifstream words_file(folder / "words", std::ios::binary);
    std::string words((std::istreambuf_iterator<char>(words_file)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, words};
}

void write_file(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace

TEST(CheckerPrograms, CommandLineFilesAndExitStatuses)
{
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("checkers_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    write_file(folder / "in", "");
    write_file(folder / "good", "0.30000000000000004\n");
    write_file(folder / "bad", "0.4\n");
    write_file(folder / "answer", "0.3\r\n");
    const std::string lines = CHECKER_LINES;
    const std::string tokens = CHECKER_TOKENS;
    const std::string floats = CHECKER_FLOAT;
    struct Row {
        std::string arguments;
        int status;
        std::string words;
    };
    const Row rows[] = {
        {floats + " in good answer 1e-9", 0, "ok 1 token\n"},
        {floats + " in bad answer 1e-9", 1,
            "wrong answer token 1: expected \"0.3\" found \"0.4\" (differs by 0.1, more than 1e-09)\n"},
        {floats + " in good answer -1", 3, "fail EPS is not a decimal number of 0 or more: \"-1\"\n"},
        {floats + " in good answer", 3, "fail usage: hourvane-check-float INPUT OUTPUT ANSWER EPS\n"},
        {tokens + " in good answer", 1, "wrong answer token 1: expected \"0.3\" found \"0.30000000000000004\"\n"},
        {lines + " in answer answer", 0, "ok 1 line\n"},
        {lines + " in good", 3, "fail usage: hourvane-check-lines INPUT OUTPUT ANSWER\n"},
        {lines + " in good nothing", 3, "fail cannot read the answer nothing: No such file or directory\n"},
        {lines + " in nothing answer", 1, "wrong answer cannot read the output: No such file or directory\n"},
    };
    for (const Row& row : rows) {
        ProgramRun run = run_program(folder, row.arguments);
        EXPECT_EQ(run.status, row.status) << row.arguments;
        EXPECT_EQ(run.words, row.words) << row.arguments;
    }
    std::filesystem::remove_all(folder);
}
