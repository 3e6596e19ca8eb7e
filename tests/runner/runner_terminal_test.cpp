// End-to-end tests of the runner on a terminal: the countdown drawn in the corner, the
// terminal's settings and what else a child shares of it put back, and Ctrl-C, under a
// pseudo-terminal the test controls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::run_log_lines;
using runner_testing::RUNNER;
using testing_support::TempDirectory;

constexpr unsigned short ROWS = 30;
constexpr unsigned short COLUMNS = 100;

struct TerminalRun {
    int exit_status = -1;
    int signal = 0;      // the signal that ended it, if any
    std::string output;  // what reached the terminal
    termios before = {};
    termios after = {};
    std::string state_before;  // shared_state() before the run and after it
    std::string state_after;
    int input_left = -1;  // bytes of the terminal's input left for whoever reads it next
};

// What the judging script shares with the runner's child beside the settings: whether the
// terminal takes output, its exclusive mode, its size, and the status flags of the open file
// behind the standard handles.
std::string shared_state(int slave)
{
    pollfd writable = {slave, POLLOUT, 0};
    bool flowing = poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0;
    int exclusive = -1;
    ioctl(slave, TIOCGEXCL, &exclusive);
    winsize size = {};
    ioctl(slave, TIOCGWINSZ, &size);
    int discipline = -1;
    ioctl(slave, TIOCGETD, &discipline);
    return std::string("flowing:") + (flowing ? "yes" : "no") + " exclusive:" + std::to_string(exclusive)
        + " size:" + std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col)
        + " flags:" + std::to_string(fcntl(slave, F_GETFL)) + " discipline:" + std::to_string(discipline);
}

// When a Ctrl-C is typed: never, once the terminal shows "ready", or after half a second; or,
// in place of a Ctrl-C, once the terminal shows "ready" the terminal's answer to a query of
// its cursor position comes in, with a line end after it.
enum class Interrupt { never, when_ready, after_a_while, answer_when_ready };

// Runs the runner as the session leader of a fresh pseudo-terminal of 30 by 100 cells; with a
// shell, under /bin/sh -c or bash -c 'the runner; the helper saying whether its group is the
// foreground group; echo after' instead.
TerminalRun run_on_terminal(const TempDirectory& directory, const std::vector<std::string>& arguments,
    Interrupt interrupt = Interrupt::never, const std::string& shell = "", std::vector<std::string> variables = {})
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    winsize size = {ROWS, COLUMNS, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty failed";
        return run;
    }
    tcgetattr(slave, &run.before);
    run.state_before = shared_state(slave);
    std::vector<std::string> storage = {RUNNER};
    if (!shell.empty())
        storage = {shell, "-c", "\"$0\" \"$@\"; " + CHILD + " isforeground foreground.txt; echo after", RUNNER};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        if (chdir(directory.path().c_str()) != 0)
            _exit(126);
        execve(storage[0].c_str(), argv.data(), environment.data());
        _exit(127);
    }
    bool interrupted = false;
    int status = 0;
    auto started = std::chrono::steady_clock::now();
    auto give_up = started + std::chrono::seconds(20);
    for (;;) {
        pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 20) > 0) {
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0)
                run.output.append(buffer, static_cast<size_t>(got));
        }
        bool when_ready = interrupt == Interrupt::when_ready || interrupt == Interrupt::answer_when_ready;
        bool due = when_ready ? run.output.find("ready") != std::string::npos
                              : interrupt == Interrupt::after_a_while
                && std::chrono::steady_clock::now() > started + std::chrono::milliseconds(500);
        if (due && !interrupted) {
            const std::string typed = interrupt == Interrupt::answer_when_ready ? "\x1b[24;80R\n" : "\x03";
            if (write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()))
                interrupted = true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the runner did not end";
            break;
        }
    }
    for (;;) {
        pollfd ready = {master, POLLIN, 0};
        char buffer[4096];
        ssize_t got;
        if (poll(&ready, 1, 50) <= 0 || (got = read(master, buffer, sizeof buffer)) <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(got));
    }
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    ioctl(slave, FIONREAD, &run.input_left);
    tcgetattr(slave, &run.after);
    run.state_after = shared_state(slave);
    close(master);
    close(slave);
    return run;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool same_settings(const termios& left, const termios& right)
{
    return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag && left.c_cflag == right.c_cflag
        && left.c_lflag == right.c_lflag && std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

TEST(RunnerTerminal, CountdownIsDrawnAtTheRealBottomRightCorner)
{
    TempDirectory directory;
    // 2 seconds: one display, 01, at tick 19; the child is killed at tick 37.
    TerminalRun run = run_on_terminal(directory, {"2", CHILD, "loop"});
    EXPECT_EQ(run.exit_status, 0);
    // Cursor and colours saved, row 30, columns 99 and 100, bright white on red, put back.
    const std::string drawing = "\0337\033[30;99H\033[0;97;41m0\033[0;97;41m1\0338";
    EXPECT_EQ(count_of(run.output, drawing), 1u) << run.output;
    EXPECT_EQ(count_of(run.output, "\0337"), 1u);
    EXPECT_EQ(run_log_lines(directory), std::vector<long>{36});
}

TEST(RunnerTerminal, NothingIsDrawnBeforeTheNineteenthTick)
{
    TempDirectory directory;
    TerminalRun run = run_on_terminal(directory, {"1", CHILD, "loop"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output.find('\033'), std::string::npos) << run.output;
}

TEST(RunnerTerminal, NoControllingTerminalDrawsNothingAndRunsAsUsual)
{
    TempDirectory directory;
    testing_support::RunResult result
        = testing_support::run_program("/usr/bin/setsid", {"-w", RUNNER, "2", CHILD, "loop"}, {}, directory.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(run_log_lines(directory), std::vector<long>{36});
}

// On the runner's controlling terminal the program stays in the runner's session (without one it
// leads a session of its own: runner_priority_test.cpp), so that Ctrl-C reaches it and it can
// open /dev/tty.
TEST(RunnerTerminal, OnATerminalTheChildStaysInTheRunnersSession)
{
    for (std::string box : {"", "user", "none"}) {
        SCOPED_TRACE(box.empty() ? "box" : box);
        TempDirectory directory;
        TerminalRun run = run_on_terminal(directory,
            {"1", CHILD, "session", "session.txt", "terminal", "size", "write", "opened", "yes", "exit", "0"},
            Interrupt::never, "", {"HOURVANE_TEST_BOX=" + box});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(directory.read("session.txt").substr(0, 7), "member\n") << directory.read("session.txt");
        EXPECT_EQ(directory.read("opened"), "yes") << "the child opens /dev/tty";
        EXPECT_EQ(run.state_after, run.state_before);
    }
}

TEST(RunnerTerminal, SettingsOfAKilledRawModeChildArePutBack)
{
    TempDirectory directory;
    TerminalRun run = run_on_terminal(directory, {"1", CHILD, "raw", "ready", "loop"});
    EXPECT_EQ(run.exit_status, 0);
    // In raw mode the child's newline reaches the terminal without a carriage return.
    EXPECT_NE(run.output.find("ready\n"), std::string::npos);
    EXPECT_EQ(run.output.find("ready\r\n"), std::string::npos);
    EXPECT_TRUE(same_settings(run.before, run.after));
    EXPECT_EQ(run_log_lines(directory), std::vector<long>{18});
}

TEST(RunnerTerminal, ForegroundGroupTakenByTheChildIsPutBack)
{
    for (std::vector<std::string> ending : {std::vector<std::string>{"exit", "0"}, {"raw", "loop"}}) {
        TempDirectory directory;
        std::vector<std::string> arguments = {"1", CHILD, "foreground"};
        arguments.insert(arguments.end(), ending.begin(), ending.end());
        TerminalRun run = run_on_terminal(directory, arguments, Interrupt::never, "/bin/sh");
        EXPECT_EQ(run.exit_status, 0) << ending[0];
        EXPECT_EQ(directory.read("foreground.txt"), "yes")
            << ending[0] << ": the script's next command has the terminal";
        EXPECT_NE(run.output.find("after"), std::string::npos);
        EXPECT_TRUE(same_settings(run.before, run.after)) << ending[0];
    }
}

// A child that suspends the terminal's output does not hold the runner: the countdown that the
// terminal would not take is left out, the child is killed on time, and output flows again.
TEST(RunnerTerminal, SuspendedOutputDoesNotHoldTheRunner)
{
    TempDirectory directory;
    TerminalRun run = run_on_terminal(directory, {"2", CHILD, "terminal", "tcooff", "write", "changed", "yes", "loop"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(directory.read("changed"), "yes");
    EXPECT_EQ(run_log_lines(directory), std::vector<long>{36});
    EXPECT_EQ(run.output.find('\033'), std::string::npos) << "no drawing while suspended: " << run.output;
    EXPECT_EQ(run.state_after, run.state_before);
}

TEST(RunnerTerminal, WhatTheChildSharesOfTheTerminalIsPutBack)
{
    for (std::string change : {"exclusive", "size", "nonblock"}) {
        for (std::string ending : {"loop", "exit"}) {
            SCOPED_TRACE(change + ", then " + ending);
            TempDirectory directory;
            std::vector<std::string> arguments = {"1", CHILD, "terminal", change, "write", "changed", "yes", ending};
            if (ending == "exit")
                arguments.push_back("0");
            TerminalRun run = run_on_terminal(directory, arguments);
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_EQ(directory.read("changed"), "yes");
            EXPECT_EQ(run.state_after, run.state_before);
            EXPECT_TRUE(same_settings(run.before, run.after));
            EXPECT_EQ(run_log_lines(directory).size(), 1u);
        }
    }
}

// Bytes pushed into the terminal's input would be read by the judging shell as its next
// command once the run is over; the line discipline echoes them, so they would show. (The
// command tail has no room for spaces or line ends: the test types a word.)
TEST(RunnerTerminal, TheChildCannotTypeIntoTheTerminal)
{
    TempDirectory directory;
    TerminalRun run = run_on_terminal(directory, {"2", CHILD, "type", "TYPED-BY-THE-CHILD", "typed.txt"});
    EXPECT_EQ(run.exit_status, 0);
    std::string refused = std::to_string(EPERM);
    EXPECT_EQ(directory.read("typed.txt"), refused + " " + refused) << "64-bit, then 32-bit system call";
    EXPECT_EQ(run.output.find("TYPED-BY-THE-CHILD"), std::string::npos) << run.output;
    EXPECT_EQ(run_log_lines(directory).size(), 1u);
}

// A program that writes a query to the terminal (its cursor position, its colours) gets the
// terminal's answer in the terminal's input; one that does not read it leaves it to the judging
// shell, which would run it as a command at the next line end. What came in during the run is
// gone after it.
TEST(RunnerTerminal, InputThatCameDuringTheRunIsDiscarded)
{
    TempDirectory directory;
    TerminalRun run
        = run_on_terminal(directory, {"2", CHILD, "ready", "sleep", "500", "exit", "0"}, Interrupt::answer_when_ready);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.input_left, 0) << run.output;
    EXPECT_EQ(run_log_lines(directory).size(), 1u);
}

// A line discipline that takes everything and gives nothing (N_NULL, which the kernel loads for
// any user where line disciplines load on demand) would leave the judging shell's terminal dead
// after the run: the child may not change it.
TEST(RunnerTerminal, TheChildCannotChangeTheLineDiscipline)
{
    TempDirectory directory;
    TerminalRun run = run_on_terminal(directory, {"1", CHILD, "ldisc", "ldisc.txt", "exit", "0"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(directory.read("ldisc.txt"), std::to_string(EPERM));
    EXPECT_EQ(run.state_after, run.state_before);
    EXPECT_EQ(run_log_lines(directory).size(), 1u);
}

// A Ctrl-C ends the child; the runner logs the run, puts the terminal back and ends by SIGINT,
// so that the judging script stops too.
TEST(RunnerTerminal, CtrlCEndsTheChildThenTheRunnerBySigint)
{
    TempDirectory directory;
    TerminalRun run = run_on_terminal(directory, {"20", CHILD, "ready", "loop"}, Interrupt::when_ready);
    EXPECT_EQ(run.signal, SIGINT);
    std::vector<long> lines = run_log_lines(directory);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0], 364) << "the child ended at the Ctrl-C, long before its limit";
    EXPECT_TRUE(same_settings(run.before, run.after));
}

TEST(RunnerTerminal, CtrlCStopsABashScript)
{
    if (access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no bash";
    TempDirectory directory;
    TerminalRun run = run_on_terminal(directory, {"20", CHILD, "ready", "loop"}, Interrupt::when_ready, "/bin/bash");
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.output.find("after"), std::string::npos) << run.output;
    EXPECT_EQ(run_log_lines(directory).size(), 1u);
}

TEST(RunnerTerminal, CtrlCIsTheChildsWhenItHandlesOrIgnoresIt)
{
    for (std::string how : {"ignore", "handle"}) {
        TempDirectory directory;
        TerminalRun run
            = run_on_terminal(directory, {"1", CHILD, "sigint", how, "ready", "loop"}, Interrupt::when_ready);
        EXPECT_EQ(run.exit_status, 0) << how;
        EXPECT_EQ(run_log_lines(directory), std::vector<long>{18}) << how << ": the child ran to its limit";
        EXPECT_EQ(run.output.find("caught") != std::string::npos, how == "handle");
    }
}

TEST(RunnerTerminal, CtrlCWhileTheRunnerItselfRunsEndsItWith255)
{
    TempDirectory directory;
    // The test holds the directory's lock: the runner waits for it to log, after the child has
    // ended, until the Ctrl-C.
    int held = open(directory.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    TerminalRun run = run_on_terminal(directory, {"5", CHILD, "write", "ran", "yes"}, Interrupt::after_a_while);
    close(held);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(directory.read("ran"), "yes");
    EXPECT_FALSE(directory.exists("Hourvane.Txt"));
}

}  // namespace
