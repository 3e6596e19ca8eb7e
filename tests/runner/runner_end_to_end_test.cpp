// End-to-end tests of the built runner: console texts, exit statuses, the child's start and
// arguments, the run log, the ticks counted, and what the child leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::run_log_lines;
using runner_testing::run_runner;
using runner_testing::RUNNER;
using testing_support::RunResult;
using testing_support::TempDirectory;

const std::map<std::string, std::string> ENVIRONMENT = {{"PROBE", "probe value"}, {"SECOND", "2"}};
// A run that ends at once logs a tick or two (more while a loaded machine makes its box); one
// that waited for its 5 s limit logs 91.
const long TICKS_OF_A_SECOND = 18;

// The banner, the usage and the error line byte for byte: the case table
// tests/dos/runner_cases.py, run against this build and the DOS build alike.

TEST(RunnerTimeArgument, AcceptedFormsRunTheChild)
{
    for (std::string seconds : {"5", "+5", "$1E", "-0", "  7", "0", "-3"}) {
        TempDirectory directory;
        RunResult result = run_runner(directory, {seconds, CHILD, "write", "ran", "yes"});
        EXPECT_EQ(result.exit_status, 0) << seconds;
        EXPECT_EQ(result.output, "") << seconds;
        EXPECT_EQ(run_log_lines(directory).size(), 1u) << seconds;
        if (seconds != "-0" && seconds != "0" && seconds != "-3") {
            EXPECT_EQ(directory.read("ran"), "yes") << seconds;
        }
    }
}

TEST(RunnerTimeArgument, RejectedFormsGiveTheErrorLineAndTouchNothing)
{
    for (std::string seconds : {"5s", "1.5", "-", "5 ", "\t5", "$", "2147483648", "3000000000"}) {
        TempDirectory directory;
        RunResult result = run_runner(directory, {seconds, CHILD, "write", "ran", "yes"});
        EXPECT_EQ(result.exit_status, 1) << seconds;
        EXPECT_EQ(result.output, "Error: wrong TIME value: " + seconds + "\r\n");
        EXPECT_TRUE(directory.list().empty()) << seconds << ": no child, no run log";
    }
}

TEST(RunnerTimeArgument, LimitOutside32BitsIsStop207BeforeTheChild)
{
    for (std::string seconds : {"117993608", "-117993608", "2147483647"}) {
        TempDirectory directory;
        RunResult result = run_runner(directory, {seconds, CHILD, "write", "ran", "yes"});
        EXPECT_EQ(result.exit_status, 207) << seconds;
        EXPECT_TRUE(testing::internal::RE::FullMatch(
            result.output, testing::internal::RE("Runtime error 207 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
            << result.output;
        EXPECT_EQ(result.error, "Hourvane: a limit of " + seconds + " seconds is more ticks than 32 bits hold\n");
        EXPECT_TRUE(directory.list().empty()) << seconds << ": no child, no run log";
    }
}

// With no pending signal allowed (the user's count filled, by programs of the same user
// beside the runner), the kernel makes no POSIX timer: the interval timer ticks instead, and the
// child is held to its limit as ever.
TEST(RunnerTickClock, NoRoomForQueuedSignalsStillKeepsTheLimit)
{
    TempDirectory directory;
    RunResult result = testing_support::run_program("/usr/bin/prlimit",
        {"--sigpending=0", RUNNER, "1", CHILD, "write", "ran", "yes", "loop"}, ENVIRONMENT, directory.path(), 10);
    EXPECT_EQ(result.exit_status, 0) << result.error;
    EXPECT_EQ(directory.read("ran"), "yes");
    std::vector<long> lines = runner_testing::run_log_lines(directory);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(lines[0], 18);
    EXPECT_LE(lines[0], 20);
}

TEST(RunnerChild, ArgumentsAreTheTailSplitAtBlanksAndControlCharacters)
{
    TempDirectory directory;
    RunResult result = run_runner(directory, {"5", CHILD, "args", "out.txt", "a  b", "c\td", "e", "$x*"}, ENVIRONMENT);
    ASSERT_EQ(result.exit_status, 0);
    std::string expected = "arg:" + CHILD
        + "\narg:args\narg:out.txt\narg:a\narg:b\narg:c\narg:d\narg:e\narg:$x*\n"
          "env:PROBE=probe value\nenv:SECOND=2\n";
    EXPECT_EQ(directory.read("out.txt"), expected);
}

TEST(RunnerChild, TailIsCutAt255Characters)
{
    TempDirectory directory;
    // "args out.txt " takes 13 characters, so 242 of the long argument remain.
    RunResult result
        = run_runner(directory, {"5", CHILD, "args", "out.txt", std::string(300, 'x'), "lost"}, ENVIRONMENT);
    ASSERT_EQ(result.exit_status, 0);
    std::string text = directory.read("out.txt");
    EXPECT_NE(text.find("\narg:" + std::string(242, 'x') + "\nenv:"), std::string::npos) << text;
}

// A judge that pins every run to a core of its own keeps the run's program on it: the
// program cannot move to the cores of the runs judged beside it. The helper itself can.
TEST(RunnerChild, KeepsTheCoresItWasGiven)
{
    TempDirectory directory;
    RunResult direct = testing_support::run_program(CHILD, {"affinity", "direct.txt"}, {}, directory.path());
    ASSERT_EQ(direct.exit_status, 0);
    EXPECT_EQ(directory.read("direct.txt"), "0 0");
    RunResult run = run_runner(directory, {"5", CHILD, "affinity", "run.txt"});
    EXPECT_EQ(run.exit_status, 0);
    std::string refused = std::to_string(EPERM);
    EXPECT_EQ(directory.read("run.txt"), refused + " " + refused) << "64-bit, then 32-bit system call";
}

// The judging script's other descriptors, ignored and blocked signals (also the two the C
// library keeps for itself) are not the child's.
TEST(RunnerChild, StartsWithNoExtraDescriptorAndEverySignalAtItsDefault)
{
    TempDirectory directory;
    pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        int extra = open("/dev/null", O_RDONLY);
        if (extra < 0 || dup2(extra, 7) != 7 || chdir(directory.path().c_str()) != 0)
            _exit(126);
        // The kernel's own action: the C library refuses 32 and 33.
        struct {
            void (*handler)(int);
            unsigned long flags;
            void (*restorer)();
            unsigned long mask;
        } ignore = {SIG_IGN, 0, nullptr, 0};
        for (int signal : {32, 33, SIGUSR1})
            syscall(SYS_rt_sigaction, signal, &ignore, nullptr, sizeof ignore.mask);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR2);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        execl(RUNNER.c_str(), RUNNER.c_str(), "5", CHILD.c_str(), "state", "state.txt", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(runner, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(directory.read("state.txt"), "fd:0\nfd:1\nfd:2\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// A failed start is logged like a run and leaves standard output alone; one line on standard
// error says why.
TEST(RunnerChild, FailedStartSaysWhyOnStandardError)
{
    TempDirectory directory;
    directory.write("data.txt", "just text\n");
    chmod(directory.at("data.txt").c_str(), 0755);
    directory.write("noexec", "#!/bin/sh\n");
    directory.write("nointerpreter", "#!/nowhere/sh\n");
    chmod(directory.at("nointerpreter").c_str(), 0755);
    struct Case {
        std::string path;
        std::string line;
    };
    const Case cases[] = {
        {"./missing", "Hourvane: cannot start ./missing: file not found (2)\n"},
        {"./none/kid", "Hourvane: cannot start ./none/kid: path not found (3)\n"},
        {"./noexec", "Hourvane: cannot start ./noexec: access denied (5)\n"},
        {"./data.txt", "Hourvane: cannot start ./data.txt: not a program (11)\n"},
        {"./nointerpreter", "Hourvane: cannot start ./nointerpreter: file not found (2)\n"},
    };
    for (const Case& c : cases) {
        RunResult result = runner_testing::run_runner_as_itself(directory.path(), {"5", c.path}, {});
        EXPECT_EQ(result.exit_status, 0) << c.path;
        EXPECT_EQ(result.output, "") << c.path;
        EXPECT_EQ(result.error, c.line);
    }
    EXPECT_EQ(run_log_lines(directory).size(), std::size(cases));
}

// A path of more than 255 bytes whose first 255 bytes name a program: nothing is started.
TEST(RunnerChild, PathLongerThan255IsNotCutToAnotherName)
{
    TempDirectory directory;
    std::string cut = directory.at(std::string(255 - directory.path().size() - 1, 'k'));
    ASSERT_EQ(cut.size(), 255u);
    ASSERT_EQ(testing_support::run_program("/bin/cp", {CHILD, cut}, {}, directory.path()).exit_status, 0);
    chmod(cut.c_str(), 0755);
    std::string path = cut + "/../ran-instead";
    RunResult result = runner_testing::run_runner_as_itself(directory.path(), {"5", path, "write", "ran", "yes"}, {});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(directory.exists("ran"));
    EXPECT_EQ(result.error, "Hourvane: cannot start " + path + ": path not found (3)\n");
    EXPECT_EQ(run_log_lines(directory).size(), 1u);
}

// A console write to a closed pipe fails and is ignored; the runner is not ended by SIGPIPE.
TEST(RunnerConsole, ClosedStandardOutputIsIgnored)
{
    for (std::vector<std::string> arguments :
        {std::vector<std::string>{}, {"x"}, {"abc", CHILD}, {"5", CHILD, "ready"}}) {
        TempDirectory directory;
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        close(pipe_ends[0]);
        pid_t runner = fork();
        ASSERT_GE(runner, 0);
        if (runner == 0) {
            dup2(pipe_ends[1], 1);
            if (chdir(directory.path().c_str()) != 0)
                _exit(126);
            std::vector<char*> argv = {const_cast<char*>(RUNNER.c_str())};
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(RUNNER.c_str(), argv.data());
            _exit(127);
        }
        close(pipe_ends[1]);
        int status = 0;
        waitpid(runner, &status, 0);
        int expected = arguments.size() == 2 && arguments[0] == "abc" ? 1 : 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expected)
            << arguments.size() << " arguments: status " << status;
    }
}

TEST(RunnerChild, NameWithoutSlashIsFoundInTheCurrentDirectoryOnly)
{
    TempDirectory home;
    home.write("kid", "");
    ASSERT_EQ(testing_support::run_program("/bin/cp", {CHILD, home.at("kid")}, {}, home.path()).exit_status, 0);
    chmod(home.at("kid").c_str(), 0755);
    RunResult here = run_runner(home, {"5", "kid", "write", "ran", "yes"});
    EXPECT_EQ(here.exit_status, 0);
    EXPECT_EQ(home.read("ran"), "yes");

    // Elsewhere, PATH is not searched and no extension is tried: nothing starts, nothing is said.
    TempDirectory elsewhere;
    RunResult there = run_runner(elsewhere, {"5", "kid", "write", "ran", "yes"}, {{"PATH", home.path()}});
    EXPECT_EQ(there.exit_status, 0);
    EXPECT_EQ(there.output, "");
    EXPECT_FALSE(elsewhere.exists("ran"));
    std::vector<long> lines = run_log_lines(elsewhere);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0], TICKS_OF_A_SECOND) << "the few ticks of the failed start, not the limit's";
}

TEST(RunnerChild, LongAbsolutePathStartsTheProgramItNames)
{
    TempDirectory directory;
    std::string deep = std::string(60, 'a');
    deep += "/";
    deep += std::string(60, 'b');
    directory.write(deep + "/kid", "");
    std::string path = directory.at(deep + "/kid");
    ASSERT_GT(path.size(), 126u);
    ASSERT_EQ(testing_support::run_program("/bin/cp", {CHILD, path}, {}, directory.path()).exit_status, 0);
    chmod(path.c_str(), 0755);
    RunResult result = run_runner(directory, {"5", path, "write", "ran", "yes"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(directory.read("ran"), "yes");
}

TEST(RunnerChild, ExitStatusIsZeroWhateverTheChildDid)
{
    for (std::vector<std::string> child : {std::vector<std::string>{"exit", "7"}, {"exit", "255"}, {"bogus"}}) {
        TempDirectory directory;
        std::vector<std::string> arguments = {"5", CHILD};
        arguments.insert(arguments.end(), child.begin(), child.end());
        RunResult result = run_runner(directory, arguments);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(run_log_lines(directory).size(), 1u);
    }
}

TEST(RunnerChild, NotAProgramIsAFailedStart)
{
    TempDirectory directory;
    directory.write("data.txt", "just text\n");
    chmod(directory.at("data.txt").c_str(), 0755);
    directory.write("noexec", "");
    RunResult first = run_runner(directory, {"5", "./data.txt"});
    RunResult second = run_runner(directory, {"5", "./noexec"});
    RunResult third = run_runner(directory, {"5", directory.path()});
    for (const RunResult& result : {first, second, third}) {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, "");
    }
    EXPECT_EQ(run_log_lines(directory).size(), 3u);
}

TEST(RunnerRunLog, CreatedThenAppendedWithCrLf)
{
    TempDirectory directory;
    ASSERT_EQ(run_runner(directory, {"5", CHILD}).exit_status, 0);
    ASSERT_EQ(run_runner(directory, {"5", CHILD}).exit_status, 0);
    EXPECT_EQ(directory.list(), std::vector<std::string>{"Hourvane.Txt"});
    std::vector<long> lines = run_log_lines(directory);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[0], TICKS_OF_A_SECOND);
    EXPECT_LT(lines[1], TICKS_OF_A_SECOND);
}

TEST(RunnerRunLog, EndMarkAndWhatFollowsItAreCutFirst)
{
    TempDirectory directory;
    directory.write("Hourvane.Txt",
        "12\r\n34\r\n\x1A"
        "after the end mark");
    ASSERT_EQ(run_runner(directory, {"-1", CHILD}).exit_status, 0);
    EXPECT_EQ(directory.read("Hourvane.Txt"), "12\r\n34\r\n0\r\n");
}

TEST(RunnerRunLog, ExistingNameInOtherCaseIsTheRunLog)
{
    TempDirectory directory;
    directory.write("HOURVANE.TXT", "5\r\n");
    ASSERT_EQ(run_runner(directory, {"0", CHILD}).exit_status, 0);
    EXPECT_EQ(directory.list(), std::vector<std::string>{"HOURVANE.TXT"});
    EXPECT_EQ(directory.read("HOURVANE.TXT"), "5\r\n0\r\n");
}

TEST(RunnerRunLog, ReadOnlyRunLogIsStop5AfterTheChildRan)
{
    TempDirectory directory;
    directory.write("Hourvane.Txt", "5\r\n");
    chmod(directory.at("Hourvane.Txt").c_str(), 0444);
    RunResult result = run_runner(directory, {"5", CHILD, "write", "ran", "yes"});
    EXPECT_EQ(result.exit_status, 5);
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        result.output, testing::internal::RE("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << result.output;
    EXPECT_EQ(result.error, "Hourvane: cannot append to Hourvane.Txt: access denied (5)\n");
    EXPECT_EQ(directory.read("ran"), "yes");
    EXPECT_EQ(directory.read("Hourvane.Txt"), "5\r\n");
}

TEST(RunnerRunLog, FullDiskIsStop101)
{
    TempDirectory directory;
    ASSERT_EQ(symlink("/dev/full", directory.at("Hourvane.Txt").c_str()), 0);
    RunResult result = run_runner(directory, {"5", CHILD, "write", "ran", "yes"});
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(result.output.substr(0, 21), "Runtime error 101 at ");
    EXPECT_EQ(result.error, "Hourvane: cannot append to Hourvane.Txt: disk full (101)\n");
    EXPECT_EQ(directory.read("ran"), "yes");
}

// A judge's file size limit (ulimit -f) that the run log would pass is a full disk too: the
// kernel's SIGXFSZ ended the runner with no word and an empty line.
TEST(RunnerRunLog, JudgesFileSizeLimitIsStop101)
{
    TempDirectory directory;
    const std::string before = std::string(98, '5') + "\r\n";
    directory.write("Hourvane.Txt", before);
    RunResult result = testing_support::run_program("/usr/bin/prlimit",
        {"--fsize=100:", "--", RUNNER, "5", CHILD, "write", "ran", "yes"}, ENVIRONMENT, directory.path());
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(result.output.substr(0, 21), "Runtime error 101 at ");
    EXPECT_EQ(result.error, "Hourvane: cannot append to Hourvane.Txt: disk full (101)\n");
    EXPECT_EQ(directory.read("ran"), "yes");
    EXPECT_EQ(directory.read("Hourvane.Txt"), before);
}

TEST(RunnerRunLog, PipesAndSocketsFailAtOnceDevicesTakeTheLine)
{
    struct Case {
        const char* what;
        int status;
        const char* words;  // the line on standard error
    };
    const Case cases[] = {
        {"fifo", 5, "Hourvane: cannot append to Hourvane.Txt: access denied (5)\n"},
        {"socket", 5, "Hourvane: cannot append to Hourvane.Txt: access denied (5)\n"},
        {"/dev/null", 0, ""},
        {"/dev/full", 101, "Hourvane: cannot append to Hourvane.Txt: disk full (101)\n"},
    };
    for (const Case& test : cases) {
        TempDirectory directory;
        std::string log = directory.at("Hourvane.Txt");
        if (test.what == std::string("fifo")) {
            ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
        } else if (test.what == std::string("socket")) {
            int server = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, log.c_str());
            ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(server);
        } else {
            ASSERT_EQ(symlink(test.what, log.c_str()), 0);
        }
        RunResult result = testing_support::run_program(
            RUNNER, {"5", CHILD, "write", "ran", "yes"}, ENVIRONMENT, directory.path(), 5);
        EXPECT_EQ(result.signal, 0) << test.what << ": the runner waited";
        EXPECT_EQ(result.exit_status, test.status) << test.what;
        EXPECT_EQ(result.error, test.words) << test.what;
        EXPECT_EQ(directory.read("ran"), "yes") << test.what;
    }
}

TEST(RunnerRunLog, LineCutShortByAFullDiskIsTakenBackWhole)
{
    TempDirectory directory;
    std::string mount_point = directory.at("small");
    mkdir(mount_point.c_str(), 0755);
    testing_support::SmallFilesystem small(mount_point);
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small filesystem here";

    // One byte is left in the log's last page: the line "0" CR LF gets one byte in, then the
    // disk is full.
    std::string before = "5555\r\n";
    while (before.size() < 4095)
        before += "5\r\n";
    ASSERT_EQ(before.size(), 4095u);
    directory.write("small/Hourvane.Txt", before);
    small.fill();

    RunResult result = testing_support::run_program(RUNNER, {"0", CHILD}, ENVIRONMENT, mount_point, 10);
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(result.error, "Hourvane: cannot append to Hourvane.Txt: disk full (101)\n");
    EXPECT_EQ(directory.read("small/Hourvane.Txt"), before);
}

TEST(RunnerRunLog, DirectoryInTheWayIsStop5)
{
    TempDirectory directory;
    directory.write("Hourvane.Txt/inside", "");
    RunResult result = run_runner(directory, {"5", CHILD});
    EXPECT_EQ(result.exit_status, 5);
    EXPECT_EQ(result.output.substr(0, 21), "Runtime error 005 at ");
    EXPECT_EQ(result.error, "Hourvane: cannot append to Hourvane.Txt: access denied (5)\n");
}

}  // namespace
