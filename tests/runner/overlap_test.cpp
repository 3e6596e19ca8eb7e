// Programs sharing one judging directory: overlapping scorers and runners lose no update and
// tear no line, and a scorer killed at any moment leaves a whole scoreboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using testing_support::TempDirectory;

// Starts program in directory with exactly the environment given, its output discarded.
pid_t start(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::string& directory)
{
    static int null = open("/dev/null", O_WRONLY);
    return testing_support::start_program(program, arguments, environment, directory, null, null);
}

int wait_for(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    return status;
}

const std::vector<std::string> SCORER_ENVIRONMENT = {"TASK=cost", "NO=2", "MARK=1", "RES=ans"};

TEST(OverlappingRuns, OneDirectoryLosesNoUpdateAndTearsNoLine)
{
    constexpr int PROGRAMS = 8;
    TempDirectory directory;
    directory.write("cost.res", "a");
    directory.write("ans/cost.r2", "a");
    std::string expected = "0 108 0\r\n\r\nx";
    for (int program = 0; program < PROGRAMS; ++program)
        expected += "+1";
    expected += "\r\n\r\n";
    int wrong_rounds = 0;
    for (int round = 0; round < 300; ++round) {
        directory.write("TEMP", "0 100 0\r\n\r\nx\r\n\r\n");
        std::vector<pid_t> scorers;
        for (int program = 0; program < PROGRAMS; ++program)
            scorers.push_back(start(SCORER_PATH, {}, SCORER_ENVIRONMENT, directory.path()));
        for (pid_t scorer : scorers)
            EXPECT_EQ(wait_for(scorer), 0) << "round " << round;
        if (directory.read("TEMP") != expected && wrong_rounds++ < 3)
            ADD_FAILURE() << "round " << round << ": " << directory.read("TEMP");
    }
    EXPECT_EQ(wrong_rounds, 0);

    // Eight runners logging fifty runs each: four hundred whole lines.
    std::vector<pid_t> runners;
    for (int program = 0; program < PROGRAMS; ++program) {
        pid_t loop = fork();
        if (loop == 0) {
            for (int run = 0; run < 50; ++run)
                if (wait_for(start(runner_testing::RUNNER, {"5", runner_testing::CHILD}, {}, directory.path())) != 0)
                    _exit(1);
            _exit(0);
        }
        runners.push_back(loop);
    }
    for (pid_t loop : runners)
        EXPECT_EQ(wait_for(loop), 0);
    EXPECT_EQ(runner_testing::run_log_lines(directory).size(), 400u);
}

TEST(OverlappingRuns, KilledScorerLeavesTheWholeOldOrTheWholeNewBoard)
{
    TempDirectory directory;
    directory.write("cost.res", "a");
    directory.write("ans/cost.r1", "a");
    auto board_of = [](int round) { return "0 0 0\r\n\r\nr" + std::to_string(round) + "\r\n\r\n"; };
    directory.write("TEMP", board_of(0));
    int last_saved = 0;
    int killed_in_the_middle = 0;
    std::mt19937 random(7);
    // Kills fall anywhere in 0-2 ms, or in a whole run where one takes longer (a sanitizer
    // build), so that some runs get to their save: the typical of five runs, at most 10 ms.
    std::vector<long> runs_ns;
    for (int run = 0; run < 5; ++run) {
        auto started = std::chrono::steady_clock::now();
        wait_for(start(SCORER_PATH, {}, {"TASK=cost", "NO=1", "MARK=r0", "RES=ans"}, directory.path()));
        runs_ns.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(runs_ns.begin(), runs_ns.end());
    long range_ns = std::clamp(runs_ns[2] + runs_ns[2] / 4, 2000000L, 10000000L);
    for (int round = 1; round <= 2000; ++round) {
        // A busy machine can slow every run past the range (seen under the sanitizers beside
        // another suite: not one save in 2000 rounds): while no round has saved, the range
        // doubles every 200 rounds.
        if (round % 200 == 0 && last_saved == 0)
            range_ns *= 2;
        // Test 1 makes the mark the whole result line: each saved round leaves its own board.
        pid_t scorer = start(
            SCORER_PATH, {}, {"TASK=cost", "NO=1", "MARK=r" + std::to_string(round), "RES=ans"}, directory.path());
        timespec pause = {0, static_cast<long>(random() % static_cast<unsigned long>(range_ns))};
        nanosleep(&pause, nullptr);
        kill(scorer, SIGKILL);
        int status = wait_for(scorer);
        std::string board = directory.read("TEMP");
        if (board == board_of(round)) {
            last_saved = round;
        } else {
            ASSERT_EQ(board, board_of(last_saved)) << "round " << round;
            killed_in_the_middle += WIFSIGNALED(status) ? 1 : 0;
        }
        std::vector<std::string> names = directory.list();
        ASSERT_LE(names.size(), 4u) << "round " << round << ": more than one temporary file";
        for (const std::string& name : names)
            ASSERT_TRUE(name == "TEMP" || name == "TEMP.$$$" || name == "cost.res" || name == "ans") << name;
    }
    // Both outcomes were seen, or the loop tested nothing.
    EXPECT_GT(last_saved, 0);
    EXPECT_GT(killed_in_the_middle, 0);
}

}  // namespace
