// End-to-end tests of the scorer's test report (SCORER_REPORT): the built scorer judging one
// test in a fresh directory, the report read back key by key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>

#include "platform/linux/linux_syscalls.h"
#include "scorer/scoring_run.h"
#include "tests/support/program_runner.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDirectory;
using Environment = std::map<std::string, std::string>;
using Report = std::map<std::string, std::string>;

const char REPORT[] = "test.rep";

Report read_report(const TempDirectory& directory, const std::string& name = REPORT)
{
    return testing_support::read_report(directory, name);
}

RunResult score(const TempDirectory& directory, const Environment& changes)
{
    Environment environment = {{"TASK", "cost"}, {"NO", "2"}, {"MARK", "3"}, {"RES", "ans"}, {"SCORER_REPORT", REPORT}};
    for (const auto& [name, value] : changes)
        environment[name] = value;
    return testing_support::run_program(SCORER_PATH, {}, environment, directory.path());
}

// The keys of the run itself, task "cost" (slot 2) test 2, on a scoreboard of "0 4 0".
Report head(const std::string& verdict, const std::string& mark, const std::string& total)
{
    return {{"task", "cost"}, {"test", "2"}, {"slot", "2"}, {"verdict", verdict}, {"mark", mark}, {"total", total}};
}

Report failed_at(const std::string& offset, const std::string& line, const std::string& column,
    const std::string& expected, const std::string& found)
{
    Report report = head("failed", "0", "4");
    report.insert({{"offset", offset}, {"line", line}, {"column", column}, {"expected", expected}, {"found", found}});
    return report;
}

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int at = 0; at < count; ++at)
        text += piece;
    return text;
}

struct CompareCase {
    const char* what;
    std::string output;
    std::string answer;
    Report expected;
};

TEST(TestReport, ExactMatchVerdictAndWhereTheFilesFirstDiffer)
{
    const std::string megabyte = repeated("0123456789abcd\r\n", 65536);  // 1 MiB, 65536 lines
    const CompareCase cases[] = {
        {"equal", "42\r\n", "42\r\n", head("passed", "3", "7")},
        {"equal up to a Ctrl-Z",
            std::string("42\r\n\x1a"
                        "after",
                10),
            "42\r\n", head("passed", "3", "7")},
        {"line 1", "abd\r\n", "abc\r\n", failed_at("2", "1", "3", "c\\r\\n", "d\\r\\n")},
        {"line 3 column 5", "l1\r\nl2\r\nabcdY\r\n", "l1\r\nl2\r\nabcdX\r\n",
            failed_at("12", "3", "5", "X\\r\\n", "Y\\r\\n")},
        {"past the 128-byte buffer", std::string(200, 'a') + "y", std::string(200, 'a') + "x",
            failed_at("200", "1", "201", "x", "y")},
        {"past 1 MiB", megabyte + "-5\r\n", megabyte + "5\r\n",
            failed_at("1048576", "65537", "1", "5\\r\\n", "-5\\r\\n")},
        {"past a view of the read-ahead, after a lone CR", megabyte.substr(0, 65535) + "x",
            megabyte.substr(0, 65535) + "y", failed_at("65535", "4097", "1", "y", "x")},
        {"past the read-ahead", megabyte.substr(0, 131075) + "x", megabyte.substr(0, 131075) + "y",
            failed_at("131075", "8193", "4", "y", "x")},
        {"output shorter", "abc", "abcd", failed_at("3", "1", "4", "d", "<end>")},
        {"answer shorter", "abcd", "abc", failed_at("3", "1", "4", "<end>", "d")},
        {"empty output", "", "x", failed_at("0", "1", "1", "x", "<end>")},
        {"empty answer, a first Ctrl-Z and more",
            std::string("\x1a"
                        "x",
                2),
            "", failed_at("1", "1", "2", "<end>", "x")},
        {"a CR, then the answer ends", "a\rb", "a\r", failed_at("2", "2", "1", "<end>", "b")},
        {"a Ctrl-Z ends the output",
            std::string("ab\x1a"
                        "c",
                4),
            "abxc", failed_at("2", "1", "3", "xc", "\\x1ac")},
        {"a first Ctrl-Z is compared", std::string("\x1a", 1), "x", failed_at("0", "1", "1", "x", "\\x1a")},
        {"a lone CR ends a line", "a\rc", "a\rb", failed_at("2", "2", "1", "b", "c")},
        {"a lone LF ends a line on Linux", "a\nc\n", "a\nb\n", failed_at("2", "2", "1", "b\\n", "c\\n")},
        {"the LF of a CR LF", "a\r\r", "a\r\n", failed_at("2", "1", "3", "\\n", "\\r")},
        {"40 bytes at most, escaped", "=" + std::string(50, 'o'),
            std::string("\t\\\"\x01\xff", 5) + std::string(50, 'a'),
            failed_at("0", "1", "1", "\\t\\\\\\\"\\x01\\xff" + std::string(35, 'a'), "=" + std::string(39, 'o'))},
    };
    for (const CompareCase& test : cases) {
        TempDirectory directory;
        directory.write("TEMP", "0 4 0\r\n\r\n1\r\n\r\n");
        directory.write("cost.res", test.output);
        directory.write("ans/cost.r2", test.answer);
        RunResult result = score(directory, {});
        EXPECT_EQ(result.exit_status, 0) << test.what << result.output;
        EXPECT_EQ(read_report(directory), test.expected) << test.what;
        EXPECT_EQ(directory.list(), (std::vector<std::string>{"TEMP", "ans", "cost.res", REPORT})) << test.what;
    }
}

// The output's handle, once the scorer has opened it.
int g_output_fd = -1;

int open_noting_the_output(const char* path, int flags, mode_t mode)
{
    int fd = LINUX_REAL_SYSCALLS.open(path, flags, mode);
    if (std::string(path).ends_with("cost.res"))
        g_output_fd = fd;
    return fd;
}

// At the first read of the output, its name is made a link to the answer.
ssize_t read_swapping_the_output(int fd, void* buffer, size_t count)
{
    if (fd == g_output_fd) {
        g_output_fd = -1;
        unlink("cost.res");
        EXPECT_EQ(symlink("ans/cost.r2", "cost.res"), 0);
    }
    return LINUX_REAL_SYSCALLS.read(fd, buffer, count);
}

TEST(TestReport, TheDifferenceIsThatOfTheFilesJudged)
{
    // The scorer in-process: the output it opened is the one it reports on, whatever its name
    // leads to once it is open (here the answer, which a second open would have followed).
    TempDirectory directory;
    directory.write("TEMP", "0 4 0\r\n\r\n1\r\n\r\n");
    directory.write("cost.res", "41\r\n");
    directory.write("ans/cost.r2", "42\r\n");
    for (const char* setting : {"TASK=cost", "NO=2", "MARK=3", "RES=ans", "SCORER_REPORT=test.rep"})
        putenv(const_cast<char*>(setting));
    {
        testing_support::WorkingDirectory inside(directory.path());
        g_linux_syscalls.open = open_noting_the_output;
        g_linux_syscalls.read = read_swapping_the_output;
        static ScorerState run;
        EXPECT_EQ(scoring_run(run), 0);
        g_linux_syscalls = LINUX_REAL_SYSCALLS;
    }
    for (const char* name : {"TASK", "NO", "MARK", "RES", "SCORER_REPORT"})
        unsetenv(name);
    EXPECT_EQ(read_report(directory), failed_at("1", "1", "2", "2\\r\\n", "1\\r\\n"));
}

int g_flushes = 0;

int counting_fsync(int fd)
{
    ++g_flushes;
    return LINUX_REAL_SYSCALLS.fsync(fd);
}

TEST(TestReport, SCORER_NO_SYNCLeavesTheFlushesOutAndStillReplacesTheFilesWhole)
{
    // The scorer in-process: the scoreboard and the report, each a file and its folder.
    for (const char* no_sync : {"", "1"}) {
        TempDirectory directory;
        directory.write("TEMP", "0 4 0\r\n\r\n1\r\n\r\n");
        directory.write("cost.res", "42\r\n");
        directory.write("ans/cost.r2", "42\r\n");
        for (const char* setting : {"TASK=cost", "NO=2", "MARK=3", "RES=ans", "SCORER_REPORT=test.rep"})
            putenv(const_cast<char*>(setting));
        setenv("SCORER_NO_SYNC", no_sync, 1);
        g_flushes = 0;
        {
            testing_support::WorkingDirectory inside(directory.path());
            g_linux_syscalls.fsync = counting_fsync;
            static ScorerState run;
            run = ScorerState{};
            EXPECT_EQ(scoring_run(run), 0);
            g_linux_syscalls = LINUX_REAL_SYSCALLS;
        }
        for (const char* name : {"TASK", "NO", "MARK", "RES", "SCORER_REPORT", "SCORER_NO_SYNC"})
            unsetenv(name);
        EXPECT_EQ(g_flushes, *no_sync == '\0' ? 4 : 0) << "SCORER_NO_SYNC=" << no_sync;
        EXPECT_EQ(directory.read("TEMP"), "0 7 0\r\n\r\n1+3\r\n\r\n");
        EXPECT_EQ(read_report(directory), head("passed", "3", "7"));
        EXPECT_EQ(directory.list(), (std::vector<std::string>{"TEMP", "ans", "cost.res", REPORT}));
    }
}

TEST(TestReport, AJudgesCheckerVerdictIsRecordedLastAsItStandsUpToItsLineEnd)
{
    const std::string quoted = "wrong answer line 1: expected \"1 2\" found \"1  2\"";
    const struct {
        const char* what;
        Environment variables;
        std::string lines;
    } cases[] = {
        {"a verdict and its message", {{"SCORER_CHECKER_VERDICT", "wrong-answer"}, {"SCORER_CHECKER_MESSAGE", quoted}},
            "checker-verdict:wrong-answer\nchecker-message:" + quoted + "\n"},
        {"a message of two lines", {{"SCORER_CHECKER_VERDICT", "accepted"}, {"SCORER_CHECKER_MESSAGE", "ok\r\nmore"}},
            "checker-verdict:accepted\nchecker-message:ok\n"},
        {"partial points",
            {{"SCORER_CHECKER_VERDICT", "accepted"}, {"SCORER_CHECKER_MESSAGE", "2 of 3"},
                {"SCORER_CHECKER_POINTS", "2"}},
            "checker-verdict:accepted\nchecker-message:2 of 3\nchecker-points:2\n"},
        {"points without a verdict", {{"SCORER_CHECKER_POINTS", "2"}}, ""},
        {"a verdict alone", {{"SCORER_CHECKER_VERDICT", "accepted"}}, "checker-verdict:accepted\nchecker-message:\n"},
        {"a message alone", {{"SCORER_CHECKER_MESSAGE", "ok"}}, ""},
        {"neither", {}, ""},
    };
    for (const auto& row : cases) {
        TempDirectory directory;
        directory.write("TEMP", "0 4 0\r\n\r\n1\r\n\r\n");
        directory.write("cost.res", "42\r\n");
        directory.write("ans/cost.r2", "42\r\n");
        ASSERT_EQ(score(directory, row.variables).exit_status, 0) << row.what;
        const std::string text = directory.read(REPORT);
        const std::string own = "verdict:passed\nmark:3\ntotal:7\n";
        EXPECT_EQ(text.substr(text.find("verdict:")), own + row.lines) << row.what;
    }
}

TEST(TestReport, MissingOutput)
{
    TempDirectory directory;
    directory.write("TEMP", "0 4 0\r\n\r\n1\r\n\r\n");
    ASSERT_EQ(score(directory, {}).exit_status, 0);
    EXPECT_EQ(read_report(directory), head("missing-output", "0", "4"));
}

TEST(TestReport, ProfitSubAnswersAndTheValuesCompared)
{
    // Items 1..3 at levels 1..3: the allocation 3 2 1 is worth 100 + 20 + 3 = 123.
    const std::string table = "3 3\r\n1 2 3\r\n10 20 30\r\n100 200 300\r\n";
    struct Case {
        std::string output;
        std::string verdict, value_passed, allocation_passed, mark, total, claimed, allocation_value;
    };
    const Case cases[] = {
        {"123\r\n3 2 1\r\n", "passed", "1", "1", "(1+1)", "3", "123", "123"},
        {"123\r\n1 1 1\r\n", "failed", "1", "0", "(1+0)", "2", "123", "6"},
        {"124\r\n3 2 1\r\n", "failed", "0", "1", "(0+1)", "2", "124", "123"},
        {"0123\r\n", "failed", "0", "0", "(0+0)", "1", "0123", "0"},
    };
    for (const Case& test : cases) {
        TempDirectory directory;
        directory.write("TEMP", "1 0 0\r\n(0+0)\r\n\r\n\r\n");
        directory.write("PROFIT.DAT", table);
        directory.write("profit.res", test.output);
        directory.write("ans/profit.r2", "123\r\n");
        ASSERT_EQ(score(directory, {{"TASK", "profit"}}).exit_status, 0) << test.output;
        Report expected = {{"task", "profit"}, {"test", "2"}, {"slot", "1"}, {"verdict", test.verdict},
            {"value-passed", test.value_passed}, {"allocation-passed", test.allocation_passed}, {"mark", test.mark},
            {"total", test.total}, {"claimed", test.claimed}, {"reference", "123"},
            {"allocation-value", test.allocation_value}};
        EXPECT_EQ(read_report(directory), expected) << test.output;
    }
}

TEST(TestReport, EveryStopSaysStoppedWithItsCodeAndLeavesOutWhatWasNotUsed)
{
    struct Case {
        const char* what;
        Environment changes;
        std::string board;
        int code;
        Report head;  // the keys of the run known before the stop
    };
    const std::string board = "0 4 0\r\n\r\n1\r\n\r\n";
    const Case cases[] = {
        {"TEMP not a scoreboard", {}, "x 4 0\r\n", 106, {}},
        {"total out of range", {}, "0 256 0\r\n", 201, {}},
        {"TASK unset", {{"TASK", ""}}, board, 201, {{"task", ""}}},
        {"no slot", {{"TASK", "COST"}}, board, 201, {{"task", "COST"}}},
        {"test number out of range", {{"NO", "40000"}}, board, 201, {{"task", "cost"}}},
        {"answer missing", {{"NO", "3"}}, board, 2, {{"task", "cost"}, {"test", "3"}, {"slot", "2"}}},
        {"mark out of range", {{"MARK", "32768"}}, board, 201, {{"task", "cost"}, {"test", "2"}, {"slot", "2"}}},
        {"overflow", {{"MARK", "32767"}}, board, 215, {{"task", "cost"}, {"test", "2"}, {"slot", "2"}}},
        {"total above 255", {{"MARK", "252"}}, board, 201, {{"task", "cost"}, {"test", "2"}, {"slot", "2"}}},
        {"no profit table", {{"TASK", "profit"}}, board, 2, {{"task", "profit"}, {"test", "2"}, {"slot", "1"}}},
    };
    for (const Case& test : cases) {
        TempDirectory directory;
        directory.write("TEMP", test.board);
        directory.write(test.changes.count("TASK") ? test.changes.at("TASK") + ".res" : "cost.res", "42\r\n");
        directory.write("ans/cost.r2", "42\r\n");
        directory.write("ans/profit.r2", "42\r\n");
        RunResult result = score(directory, test.changes);
        EXPECT_EQ(result.exit_status, test.code) << test.what;
        Report report = read_report(directory);
        Report expected = test.head;
        expected["verdict"] = "stopped";
        expected["stop"] = std::to_string(test.code);
        // The words of the line on standard error.
        ASSERT_EQ(result.error.substr(0, 8), "scorer: ") << test.what;
        ASSERT_EQ(result.error.back(), '\n') << test.what;
        expected["message"] = result.error.substr(8, result.error.size() - 9);
        EXPECT_EQ(report, expected) << test.what;
        EXPECT_EQ(directory.read("TEMP"), test.board) << test.what;
        EXPECT_FALSE(directory.exists("test.$$$")) << test.what;
    }
}

TEST(TestReport, WithoutTheVariableNothingElseIsWritten)
{
    TempDirectory directory;
    directory.write("cost.res", "1\r\n");
    directory.write("ans/cost.r2", "2\r\n");
    ASSERT_EQ(score(directory, {{"SCORER_REPORT", ""}}).exit_status, 0);
    EXPECT_EQ(directory.list(), (std::vector<std::string>{"TEMP", "ans", "cost.res"}));
}

// Something in the report's place that is no file (a named pipe, a socket, a device) is access
// denied after the save and stays: the report's rename replaced it by a file.
TEST(TestReport, NoFileInItsPlaceIsReplaced)
{
    for (const char* kind : {"fifo", "socket", "device"}) {
        TempDirectory directory;
        if (!testing_support::make_no_file(kind, directory.at(REPORT))) {
            EXPECT_STREQ(kind, "device") << "only a device needs root";
            continue;
        }
        struct stat before, after;
        ASSERT_EQ(lstat(directory.at(REPORT).c_str(), &before), 0);
        directory.write("cost.res", "1\r\n");
        directory.write("ans/cost.r2", "1\r\n");
        RunResult result = score(directory, {});
        EXPECT_EQ(result.exit_status, 5) << kind;
        EXPECT_EQ(directory.read("TEMP"), "0 3 0\r\n\r\n+3\r\n\r\n") << kind;
        EXPECT_EQ(result.error, std::string("scorer: cannot write the report ") + REPORT + ": access denied (5)\n")
            << kind;
        ASSERT_EQ(lstat(directory.at(REPORT).c_str(), &after), 0) << kind;
        EXPECT_EQ(after.st_ino, before.st_ino) << kind;
        EXPECT_EQ(after.st_mode, before.st_mode) << kind;
        EXPECT_FALSE(directory.exists("test.$$$")) << kind;
    }
}

TEST(TestReport, FullDiskIsAStopWithItsCodeAfterTheSaveAndKeepsTheOldReport)
{
    TempDirectory directory;
    mkdir(directory.at("small").c_str(), 0755);
    testing_support::SmallFilesystem small(directory.at("small"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small filesystem here";
    directory.write("small/test.rep", "verdict:passed\n");
    small.fill();
    directory.write("cost.res", "1\r\n");
    directory.write("ans/cost.r2", "1\r\n");
    RunResult result = score(directory, {{"SCORER_REPORT", "small/test.rep"}});
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_TRUE(std::regex_match(result.output, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << result.output;
    EXPECT_EQ(directory.read("TEMP"), "0 3 0\r\n\r\n+3\r\n\r\n");
    EXPECT_EQ(result.error, "scorer: cannot write the report small/test.rep: disk full (101)\n");
    EXPECT_EQ(directory.read("small/test.rep"), "verdict:passed\n");
    EXPECT_FALSE(directory.exists("small/test.$$$"));
}

}  // namespace
