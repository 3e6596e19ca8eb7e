// End-to-end tests of the runner against the clock: the tick rate, the tick that terminates a
// never-ending child, and the end of every process the child left behind.
//
// Tolerances hold on a busy two-core machine: a tick is 54.9 ms, so a wrong rate or a child
// killed one tick early or late shows, while lateness of a few hundred milliseconds does not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::pid_from_file;
using runner_testing::process_exists;
using runner_testing::RUNNER;
using runner_testing::run_log_lines;
using runner_testing::wall_seconds;
using testing_support::RunResult;
using testing_support::TempDirectory;

constexpr double TICK_SECONDS = 65536.0 / 1193182.0;
constexpr double LATE = 0.5;

RunResult run_runner(const TempDirectory& directory, const std::vector<std::string>& arguments)
{
    return testing_support::run_program(RUNNER, arguments, {}, directory.path());
}

TEST(RunnerLimits, SleepingChildGetsTheTicksItSlept)
{
    TempDirectory directory;
    RunResult result = run_runner(directory, {"10", CHILD, "sleep", "3000"});
    ASSERT_EQ(result.exit_status, 0);
    std::vector<long> lines = run_log_lines(directory);
    ASSERT_EQ(lines.size(), 1u);
    // 3.000 s are 54.6 ticks; a rate of 18.2 or 20 a second would give 55 or 60 at once.
    EXPECT_GE(lines[0], 54);
    EXPECT_LE(lines[0], 54 + static_cast<long>(LATE / TICK_SECONDS));
}

TEST(RunnerLimits, NeverEndingChildIsKilledAtTickLimitPlusOne)
{
    struct Case {
        std::string seconds;
        long limit;
    };
    for (const Case& c : {Case{"1", 18}, Case{"2", 36}}) {
        TempDirectory directory;
        RunResult result;
        double wall = wall_seconds([&] { result = run_runner(directory, {c.seconds, CHILD, "loop"}); });
        ASSERT_EQ(result.exit_status, 0);
        EXPECT_EQ(run_log_lines(directory), std::vector<long>{c.limit});
        double deadline = (c.limit + 1) * TICK_SECONDS;
        EXPECT_GE(wall, deadline - 0.002) << c.seconds << " s: killed before tick " << c.limit + 1;
        EXPECT_LE(wall, deadline + LATE) << c.seconds << " s";
    }
}

TEST(RunnerLimits, NoTimeAtAllEndsTheChildAtTheFirstTick)
{
    for (std::string seconds : {"0", "-5"}) {
        TempDirectory directory;
        RunResult result;
        double wall = wall_seconds([&] { result = run_runner(directory, {seconds, CHILD, "loop"}); });
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(run_log_lines(directory), std::vector<long>{0});
        EXPECT_LE(wall, TICK_SECONDS + LATE);
    }
}

// Processes the child leaves behind: one in a session of its own (a daemon), one in a process
// group of its own; they must be gone when the runner has ended.
void expect_left_behind_ended(const std::vector<std::string>& child_ending, long expected_ticks)
{
    TempDirectory directory;
    std::vector<std::string> arguments = {"1", CHILD, "daemon", "daemon.pid", "background", "group.pid"};
    arguments.insert(arguments.end(), child_ending.begin(), child_ending.end());
    RunResult result = run_runner(directory, arguments);
    EXPECT_EQ(result.exit_status, 0);
    pid_t daemon = pid_from_file(directory, "daemon.pid");
    pid_t group = pid_from_file(directory, "group.pid");
    ASSERT_GT(daemon, 0);
    ASSERT_GT(group, 0);
    EXPECT_FALSE(process_exists(daemon));
    EXPECT_FALSE(process_exists(group));
    if (expected_ticks >= 0) {
        EXPECT_EQ(run_log_lines(directory), std::vector<long>{expected_ticks});
    }
    for (pid_t pid : {daemon, group})
        if (process_exists(pid))
            kill(pid, SIGKILL);
}

TEST(RunnerLimits, ProcessesLeftBehindByAChildThatEndedAreEnded) { expect_left_behind_ended({"exit", "0"}, -1); }

TEST(RunnerLimits, ProcessesLeftBehindByAKilledChildAreEnded) { expect_left_behind_ended({"loop"}, 18); }

// The judging script's own time-out, or a terminal that hangs up, ends the runner: the child and
// what it left running end with it, and no run is logged.
TEST(RunnerLimits, EndedFromOutsideTakesTheChildsProcessesWithIt)
{
    for (int request : {SIGTERM, SIGHUP}) {
        TempDirectory directory;
        pid_t runner = fork();
        ASSERT_GE(runner, 0);
        if (runner == 0) {
            if (chdir(directory.path().c_str()) != 0)
                _exit(126);
            execl(RUNNER.c_str(), RUNNER.c_str(), "60", CHILD.c_str(), "daemon", "daemon.pid", "loop", nullptr);
            _exit(127);
        }
        pid_t daemon = 0;
        for (int wait = 0; wait < 500 && daemon == 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            daemon = pid_from_file(directory, "daemon.pid");
        }
        ASSERT_GT(daemon, 0);
        kill(runner, request);
        int status = 0;
        double wall = wall_seconds([&] { waitpid(runner, &status, 0); });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == request) << "status " << status;
        EXPECT_LE(wall, LATE);
        EXPECT_FALSE(process_exists(daemon));
        EXPECT_FALSE(directory.exists("Hourvane.Txt"));
        if (process_exists(daemon))
            kill(daemon, SIGKILL);
    }
}

}  // namespace
