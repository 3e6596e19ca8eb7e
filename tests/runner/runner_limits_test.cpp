// End-to-end tests of the runner against the clock: the tick rate and the tick that terminates
// a never-ending child. (What the child leaves behind: runner_box_test.cpp.)
//
// Tolerances hold on a busy two-core machine: a tick is 54.9 ms, so a wrong rate or a child
// killed one tick early or late shows, while lateness of a few hundred milliseconds does not.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::run_log_lines;
using runner_testing::run_runner;
using runner_testing::RUNNER;
using runner_testing::wall_seconds;
using testing_support::RunResult;
using testing_support::TempDirectory;

constexpr double TICK_SECONDS = 65536.0 / 1193182.0;
constexpr double LATE = 0.5;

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

}  // namespace
