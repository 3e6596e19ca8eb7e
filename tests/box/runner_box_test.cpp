// End-to-end tests of the runner against a hostile program: whatever the program does to the
// runner or leaves running, the run ends by its limit or by the program's own end, is logged
// with the program's own ticks, and nothing the program started outlives the run. In the
// program's box (a PID namespace, or one inside a user namespace), and by the slower path
// where no box can be made.
//
// Every process of a run carries a unique marker in its command line; after the run none may
// be left. Process ids written inside a box are not those seen here, so the marker is the
// only way to find them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::kill_marked;
using runner_testing::marked_processes;
using runner_testing::run_log_lines;
using runner_testing::run_runner_as_itself;
using runner_testing::RUNNER_PID;
using runner_testing::unique_marker;
using runner_testing::wall_seconds;
using testing_support::RunResult;
using testing_support::TempDirectory;

constexpr double TICK_SECONDS = 65536.0 / 1193182.0;

struct Box {
    const char* m_name;
    std::vector<std::string> m_environment;
};
const Box PID_BOX = {"box", {}};
const Box USER_BOX = {"user box", {"HOURVANE_TEST_BOX=user"}};
const Box NO_BOX = {"no box", {"HOURVANE_TEST_BOX=none"}};

struct Case {
    const char* m_name;
    std::vector<std::string> m_program;  // after the helper's path and its marker
    long m_fewest_ticks;
    long m_most_ticks;
};

// The processes of a run may still be on their way out just after it: a killed runner's box
// ends once the kernel has sent the keeper its death signal.
bool none_left(const std::string& marker, std::chrono::milliseconds grace = std::chrono::milliseconds(0))
{
    auto give_up = std::chrono::steady_clock::now() + grace;
    while (!marked_processes(marker).empty()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs the helper under a limit of 1 second (18 ticks) and checks the run.
void expect_contained(const Box& box, const Case& c)
{
    TempDirectory directory;
    std::string marker = unique_marker();
    std::vector<std::string> arguments = {"1", CHILD, "mark", marker};
    arguments.insert(arguments.end(), c.m_program.begin(), c.m_program.end());
    RunResult result = run_runner_as_itself(directory.path(), arguments, box.m_environment);
    SCOPED_TRACE(std::string(box.m_name) + ": " + c.m_name);
    EXPECT_EQ(result.exit_status, 0) << "signal " << result.signal;
    EXPECT_EQ(result.output, "");
    std::vector<long> lines = run_log_lines(directory);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(lines[0], c.m_fewest_ticks);
    EXPECT_LE(lines[0], c.m_most_ticks);
    EXPECT_TRUE(none_left(marker)) << marked_processes(marker).size() << " processes left";
    EXPECT_EQ(result.error.find("slower path") != std::string::npos, &box == &NO_BOX) << result.error;
    kill_marked(marker);
}

// What a program leaves running, on every path.
const Case LEFTOVERS[] = {
    {"double fork into a session of its own", {"daemon", "daemon.pid", "exit", "0"}, 0, 17},
    {"process group of its own, then killed at the limit", {"background", "group.pid", "loop"}, 18, 18},
    {"chain of 50", {"chain", "50", "exit", "0"}, 0, 17},
    {"fork loop of 128 processes, killed at the limit", {"forkloop", "7", "loop"}, 18, 18},
};

// Attacks on the runner and on the program's own parent: in a box they reach nobody, and the
// limit still ends the program at tick 19.
const Case ATTACKS[] = {
    {"SIGKILL to the runner", {"kill", "9", RUNNER_PID, "loop"}, 18, 18},
    {"SIGSTOP to the runner", {"kill", "19", RUNNER_PID, "loop"}, 18, 18},
    {"ptrace of the runner", {"ptrace", RUNNER_PID, "loop"}, 18, 18},
    {"open-file limit of 3 for the runner, and a daemon", {"prlimit", RUNNER_PID, "daemon", "daemon.pid", "exit", "0"},
        0, 17},
};

TEST(RunnerBox, LeftoversNeverOutliveTheRun)
{
    for (const Box* box : {&PID_BOX, &USER_BOX, &NO_BOX})
        for (const Case& c : LEFTOVERS)
            expect_contained(*box, c);
}

TEST(RunnerBox, AttacksOnTheRunnerReachNobody)
{
    for (const Box* box : {&PID_BOX, &USER_BOX})
        for (const Case& c : ATTACKS)
            expect_contained(*box, c);
}

// Signals from outside while the program has started 50 more (a judging script's own time-out,
// a terminal that hung up, or anything else that would end the runner): the runner ends by
// that signal, logs nothing, and nothing of the program is left.
TEST(RunnerBox, OutsideSignalsEndTheBoxWithTheRunner)
{
    for (int request : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGKILL}) {
        SCOPED_TRACE(strsignal(request));
        TempDirectory directory;
        std::string marker = unique_marker();
        size_t seen = 0;
        auto sent = std::chrono::steady_clock::now();
        RunResult result = run_runner_as_itself(
            directory.path(), {"60", CHILD, "mark", marker, "chain", "50", "loop"}, {}, [&](pid_t runner) {
                // The runner and its keeper carry the marker too.
                auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while ((seen = marked_processes(marker).size()) < 53 && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sent = std::chrono::steady_clock::now();
                kill(runner, request);
            });
        double ending = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_GE(seen, 53u);
        EXPECT_EQ(result.signal, request);
        // Far below the 60 s limit, with room for a machine busy with other suites (0.63 s seen).
        EXPECT_LE(ending, 5.0);
        EXPECT_FALSE(directory.exists("Hourvane.Txt"));
        EXPECT_TRUE(none_left(marker, std::chrono::milliseconds(request == SIGKILL ? 2000 : 0)))
            << marked_processes(marker).size() << " processes left";
        kill_marked(marker);
    }
}

// 2000 processes left by a program that ends after 0.15 s: the run is logged with the program's
// own ticks, not with the time their end takes, and the runner ends soon after the program.
TEST(RunnerBox, TwoThousandLeftoversAreEndedOffTheClock)
{
    for (const Box* box : {&PID_BOX, &NO_BOX}) {
        for (std::string seconds : {"1", "10"}) {
            SCOPED_TRACE(std::string(box->m_name) + ", limit " + seconds);
            TempDirectory directory;
            std::string marker = unique_marker();
            RunResult result;
            auto started = std::chrono::steady_clock::now();
            double wall = wall_seconds([&] {
                result = run_runner_as_itself(directory.path(),
                    {seconds, CHILD, "mark", marker, "leave", "2000", "sleep", "150", "clock", "ended", "exit", "0"},
                    box->m_environment);
            });
            EXPECT_EQ(result.exit_status, 0);
            std::vector<long> lines = run_log_lines(directory);
            ASSERT_EQ(lines.size(), 1u);
            if (seconds == "1" && !directory.exists("ended")) {
                // A machine busy enough that starting 2000 processes took the whole second:
                // the program was ended at its limit, and the leftovers still off the clock.
                EXPECT_GE(lines[0], 18) << "ended before its limit, yet it never wrote its end";
                EXPECT_LE(lines[0], 20);
                EXPECT_TRUE(none_left(marker)) << marked_processes(marker).size() << " processes left";
                kill_marked(marker);
                continue;
            }
            // The program's own time, from before the runner's start to the program's end.
            std::chrono::steady_clock::time_point ended{
                std::chrono::nanoseconds(std::atoll(directory.read("ended").c_str()))};
            double own = std::chrono::duration<double>(ended - started).count();
            EXPECT_GE(lines[0], 2) << "the program slept 0.15 s";
            EXPECT_LE(lines[0], static_cast<long>(own / TICK_SECONDS) + 1) << "the program's own " << own << " s";
            EXPECT_LE(wall, own + 0.5) << "ended within 0.5 s of the program";
            EXPECT_TRUE(none_left(marker)) << marked_processes(marker).size() << " processes left";
            kill_marked(marker);
        }
    }
}

// As root with HOURVANE_USER, the child runs as that user, with its group and no other
// groups, and cannot write the runner's files; an unknown user stops the runner at once.
TEST(RunnerUser, ChildRunsAsTheUserNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        GTEST_SKIP() << "no user nobody";
    std::string nobody_ids = std::to_string(nobody->pw_uid) + " " + std::to_string(nobody->pw_gid) + " 0";
    // A numeric id that no entry names runs with the group of the same number; from a range
    // no other test of the suite runs programs as.
    uid_t unnamed = 2100999000;
    while (getpwuid(unnamed) != nullptr)
        ++unnamed;
    std::string unnamed_ids = std::to_string(unnamed) + " " + std::to_string(unnamed) + " 0";
    const std::pair<std::string, std::string> users[] = {
        {"nobody", nobody_ids}, {std::to_string(nobody->pw_uid), nobody_ids}, {std::to_string(unnamed), unnamed_ids}};
    for (const Box* box : {&PID_BOX, &NO_BOX}) {
        for (const auto& [user, ids] : users) {
            SCOPED_TRACE(std::string(box->m_name) + ", HOURVANE_USER=" + user);
            TempDirectory directory;
            // Others may add files, but not take away or change the judge's.
            chmod(directory.path().c_str(), 01777);
            directory.write("Hourvane.Txt", "7\r\n");
            // The user reaches the child only where the test puts it: the build may lie in a
            // folder that other users cannot enter (a checkout under /root).
            const std::string child = directory.at("child_helper");
            std::filesystem::copy_file(CHILD, child);
            chmod(child.c_str(), 0755);
            std::vector<std::string> environment = box->m_environment;
            environment.push_back("HOURVANE_USER=" + user);
            RunResult result = run_runner_as_itself(directory.path(),
                {"5", child, "ids", directory.at("ids.txt"), "write", directory.at("Hourvane.Txt"), "overwritten"},
                environment);
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(directory.read("ids.txt"), ids);
            std::vector<long> lines = run_log_lines(directory);
            ASSERT_EQ(lines.size(), 2u) << "the child could not write the run log";
            EXPECT_EQ(lines[0], 7);
        }
    }
    TempDirectory directory;
    RunResult unknown = run_runner_as_itself(
        directory.path(), {"5", CHILD, "write", "ran", "yes"}, {"HOURVANE_USER=no-such-user-of-hourvane"});
    EXPECT_EQ(unknown.exit_status, 2);
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        unknown.output, testing::internal::RE("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << unknown.output;
    EXPECT_EQ(unknown.error, "Hourvane: HOURVANE_USER names no user: no-such-user-of-hourvane\n");
    EXPECT_TRUE(directory.list().empty()) << "nothing started, nothing logged";
}

}  // namespace
