// The default output validator of problem packages: its comparison over a table of outputs,
// answers and flags, its flags' words, and the program's command line, feedback and statuses.
#include "judge/checkers/default_validation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using checkers::Outcome;

namespace {

checkers::ValidatorFlags flags_of(const std::vector<const char*>& words)
{
    checkers::ValidatorFlags flags;
    std::string why;
    EXPECT_TRUE(checkers::parse_validator_flags(words.data(), static_cast<int>(words.size()), flags, why)) << why;
    return flags;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(DefaultValidator, TokensCaseBlanksAndTolerances)
{
    struct Case {
        const char* name;
        std::vector<const char*> flags;
        std::string output;
        std::string answer;
        Outcome outcome;
        const char* message;
    };
    const std::vector<const char*> none;
    const std::vector<const char*> exact_case{"case_sensitive"};
    const std::vector<const char*> blanks{"space_change_sensitive"};
    const std::vector<const char*> relative{"float_relative_tolerance", "1e-6"};
    const std::vector<const char*> absolute{"float_absolute_tolerance", "0.01"};
    const std::vector<const char*> quarter{"float_absolute_tolerance", "0.25"};
    const std::vector<const char*> both{"float_tolerance", "1e-6"};
    const std::vector<const char*> two{"float_relative_tolerance", "1e-6", "float_absolute_tolerance", "0.5"};
    const Case cases[] = {
        {"same tokens", none, "1 2\n", "1 2\n", Outcome::Accepted, "ok 2 tokens"},
        {"any blanks alike", none, "\t1\r\n\v\f2  ", "1 2\n", Outcome::Accepted, "ok 2 tokens"},
        {"letters of either case alike", none, "YeS\n", "yes\n", Outcome::Accepted, "ok 1 token"},
        {"only ASCII letters fold", none, "\xc3\x89\n", "\xc3\xa9\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected \"\\xc3\\xa9\" found \"\\xc3\\x89\""},
        {"case_sensitive", exact_case, "YeS\n", "yes\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected \"yes\" found \"YeS\""},
        {"a token missing", none, "1\n", "1 2\n", Outcome::WrongAnswer,
            "wrong answer token 2: expected \"2\" found <end>"},
        {"a token too many", none, "1 2 3", "1 2", Outcome::WrongAnswer,
            "wrong answer token 3: expected <end> found \"3\""},
        {"both empty", none, "", "\n", Outcome::Accepted, "ok 0 tokens"},
        {"without a tolerance numbers are text", none, "0.30\n", "0.3\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected \"0.3\" found \"0.30\""},
        {"space_change_sensitive: same blanks", blanks, "1 2\n", "1 2\n", Outcome::Accepted, "ok 2 tokens"},
        {"space_change_sensitive: two blanks for one", blanks, "1  2\n", "1 2\n", Outcome::WrongAnswer,
            "wrong answer blanks after token 1: expected \" \" found \"  \""},
        {"space_change_sensitive: no final line end", blanks, "1 2", "1 2\n", Outcome::WrongAnswer,
            "wrong answer blanks after token 2: expected \"\\n\" found \"\""},
        {"space_change_sensitive: a leading blank", blanks, " 1 2\n", "1 2\n", Outcome::WrongAnswer,
            "wrong answer blanks after token 0: expected \"\" found \" \""},
        {"space_change_sensitive: CR LF for LF", blanks, "1\r\n", "1\n", Outcome::WrongAnswer,
            "wrong answer blanks after token 1: expected \"\\n\" found \"\\r\\n\""},
        {"relative: within", relative, "1000000.5\n", "1000000\n", Outcome::Accepted, "ok 1 token"},
        {"relative: beyond", relative, "1.5\n", "1\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected \"1\" found \"1.5\" (differs by 0.5)"},
        {"relative: zero answer takes none", relative, "1e-300\n", "0\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected \"0\" found \"1e-300\" (differs by 1e-300)"},
        {"absolute: within", absolute, "0.309\n", "0.3\n", Outcome::Accepted, "ok 1 token"},
        {"absolute: the edge counts", quarter, "1.25\n", "1\n", Outcome::Accepted, "ok 1 token"},
        {"absolute: beyond", absolute, "0.32\n", "0.3\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected \"0.3\" found \"0.32\" (differs by 0.02)"},
        {"any formatting of a number", absolute, "3.14000000e-2 +5. .5\n", "0.0314 5 0.5\n", Outcome::Accepted,
            "ok 3 tokens"},
        {"a word where a number is expected", absolute, "pi\n", "3.14\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected a number \"3.14\" found \"pi\""},
        {"inf is no number", absolute, "inf\n", "1e400\n", Outcome::WrongAnswer,
            "wrong answer token 1: expected \"1e400\" found \"inf\""},
        {"words beside numbers stay words", absolute, "Case #1: 0.305\n", "case #1: 0.3\n", Outcome::Accepted,
            "ok 3 tokens"},
        {"float_tolerance: either", both, "1000000.5 0.0000005\n", "1000000 0\n", Outcome::Accepted, "ok 2 tokens"},
        {"both given: either one accepts", two, "0.4\n", "0.0\n", Outcome::Accepted, "ok 1 token"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        checkers::Verdict verdict
            = checkers::compare_as_default_validator(each.output, each.answer, flags_of(each.flags));
        EXPECT_EQ(verdict.outcome, each.outcome);
        EXPECT_EQ(verdict.message, each.message);
    }
}

TEST(DefaultValidator, FlagsThatAreRefused)
{
    struct Case {
        std::vector<const char*> words;
        const char* why;
    };
    const Case cases[] = {
        {{"case_insensitive"}, "no such flag: \"case_insensitive\""},
        {{"float_tolerance"}, "a tolerance is no number of 0 or more: \"\""},
        {{"float_tolerance", "-1"}, "a tolerance is no number of 0 or more: \"-1\""},
        {{"float_absolute_tolerance", "x"}, "a tolerance is no number of 0 or more: \"x\""},
        {{"float_relative_tolerance", "1", "float_relative_tolerance", "1"}, "a tolerance is given twice"},
        {{"float_tolerance", "1", "float_absolute_tolerance", "1"}, "a tolerance is given twice"},
    };
    for (const Case& each : cases) {
        checkers::ValidatorFlags flags;
        std::string why;
        EXPECT_FALSE(
            checkers::parse_validator_flags(each.words.data(), static_cast<int>(each.words.size()), flags, why));
        EXPECT_EQ(why, each.why);
    }
}

TEST(DefaultValidator, ProgramStatusesAndFeedback)
{
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("default_validator_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "feedback");
    std::ofstream(folder / "in") << "";
    std::ofstream(folder / "answer") << "0.3\n";
    std::ofstream(folder / "good") << "0.30000001\n";
    std::ofstream(folder / "bad") << "0.4\n";
    const std::string validator = DEFAULT_VALIDATOR;
    struct Row {
        std::string arguments;
        int status;
        std::string message;
    };
    const Row rows[] = {
        {"in answer feedback/ float_tolerance 1e-6 < good", 42, "ok 1 token\n"},
        {"in answer feedback/ < good", 43, "wrong answer token 1: expected \"0.3\" found \"0.30000001\"\n"},
        {"in answer feedback < bad", 43, "wrong answer token 1: expected \"0.3\" found \"0.4\"\n"},
        {"in answer feedback/ bogus < good", 1, "fail no such flag: \"bogus\"\n"},
        {"in nothing feedback/ < good", 1, "fail cannot read the answer nothing: No such file or directory\n"},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(folder / "feedback" / "judgemessage.txt");
        std::string command = "cd '" + folder.string() + "' && " + validator + " " + row.arguments + " 2>/dev/null";
        int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.status) << row.arguments;
        EXPECT_EQ(read_file(folder / "feedback" / "judgemessage.txt"), row.message) << row.arguments;
    }
    std::string usage = "cd '" + folder.string() + "' && " + validator + " in answer 2>/dev/null";
    int status = std::system(usage.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    std::filesystem::remove_all(folder);
}
