// End-to-end tests of the box's group (a control group of its own for every run): memory and
// processes limited for the whole box, its figures in the run report, and the fallback to the
// per-process limits where no group can be made. Each layout is tested where this machine has
// it (cgroup v2 with memory and pids passed on to the runner's place, or the v1 hierarchies).
//
// Times are checked within bounds that hold on a busy machine; bench/ measures them.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::RUNNER;
using testing_support::RunResult;
using testing_support::TempDirectory;
using Report = std::map<std::string, std::string>;
using Environment = std::map<std::string, std::string>;

const char REPORT[] = "run.rep";

std::string file_text(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool has_word(const std::string& list, const std::string& word)
{
    std::stringstream words(list);
    for (std::string one; words >> one;)
        if (one == word)
            return true;
    return false;
}

// The folder of this process's own group in the hierarchy of the controller ("" for the
// unified one), from the mount table and /proc/self/cgroup; "" where there is none.
std::string own_group_folder(const std::string& controller)
{
    std::string mount_point;
    std::stringstream mounts(file_text("/proc/self/mountinfo"));
    for (std::string line; std::getline(mounts, line);) {
        std::stringstream fields(line);
        std::vector<std::string> field;
        for (std::string one; fields >> one;)
            field.push_back(one);
        size_t dash = 0;
        while (dash < field.size() && field[dash] != "-")
            ++dash;
        if (dash + 3 >= field.size() || field[3] != "/")
            continue;
        std::string type = field[dash + 1];
        std::string options = "," + field[dash + 3] + ",";
        if ((controller.empty() && type == "cgroup2")
            || (!controller.empty() && type == "cgroup" && options.find("," + controller + ",") != std::string::npos))
            mount_point = field[4];
    }
    if (mount_point.empty())
        return "";
    std::stringstream groups(file_text("/proc/self/cgroup"));
    for (std::string line; std::getline(groups, line);) {
        size_t first = line.find(':');
        size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        std::string list = "," + line.substr(first + 1, second - first - 1) + ",";
        std::string path = line.substr(second + 1);
        bool wanted
            = controller.empty() ? line.rfind("0::", 0) == 0 : list.find("," + controller + ",") != std::string::npos;
        if (wanted)
            return mount_point + (path == "/" ? "" : path);
    }
    return "";
}

// Where the runner makes the run's group in a layout (the folder it makes it in); "" where it
// cannot, so that the test is skipped there.
std::string group_parent(const std::string& layout)
{
    std::string parent;
    if (layout == "split") {
        if (own_group_folder("pids").empty())
            return "";
        parent = own_group_folder("memory");
    } else {
        // The nearest group up from the own one that passes memory and pids on.
        for (std::string folder = own_group_folder(""); !folder.empty(); folder = folder.substr(0, folder.rfind('/'))) {
            std::string control = file_text(folder + "/cgroup.subtree_control");
            if (has_word(control, "memory") && has_word(control, "pids")) {
                parent = folder;
                break;
            }
            if (access((folder.substr(0, folder.rfind('/')) + "/cgroup.subtree_control").c_str(), F_OK) != 0)
                break;
        }
    }
    return !parent.empty() && access(parent.c_str(), W_OK) == 0 ? parent : "";
}

// The tests of one layout, skipped where this machine does not have it.
class RunnerGroupLayout : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (group_parent(layout()).empty())
            GTEST_SKIP() << (layout() == "unified"
                    ? "no cgroup v2 here that passes the memory and pids controllers on to this process's place"
                    : "no writable cgroup v1 memory and pids hierarchies here");
    }
    std::string layout() const { return GetParam(); }
};

RunResult run_runner(const TempDirectory& directory, const std::vector<std::string>& arguments, Environment environment)
{
    environment["HOURVANE_REPORT"] = REPORT;
    return runner_testing::run_runner(directory, arguments, environment);
}

Report read_report(const TempDirectory& directory) { return testing_support::read_report(directory, REPORT); }

// Sixteen processes of 48 MiB each fit a limit of 64 MiB one by one, not together.
TEST_P(RunnerGroupLayout, SixteenChildrenOf48MiBEndTheRunAtA64MiBBox)
{
    std::string layout = this->layout();
    TempDirectory directory;
    RunResult result = run_runner(directory, {"20", CHILD, "children", "16", "48"},
        {{"HOURVANE_MEMORY", "65536"}, {"HOURVANE_TEST_GROUP", layout}});
    ASSERT_EQ(result.exit_status, 0);
    Report report = read_report(directory);
    EXPECT_EQ(report["status"], "SG");
    EXPECT_EQ(report["exitsig"], "9");
    EXPECT_EQ(report["oom-killed"], "1");
    EXPECT_EQ(report["message"], "Memory limit exceeded");
    EXPECT_EQ(report["memory-limit"], "box");
    ASSERT_EQ(report.count("max-memory"), 1u);
    EXPECT_LE(std::stol(report["max-memory"]), 65536);
    EXPECT_GE(std::stol(report["max-memory"]), 32768);
    EXPECT_GT(std::stol(report["max-rss"]), 0);
}

TEST_P(RunnerGroupLayout, BoxWithinItsMemoryRunsAndReportsItsPeak)
{
    std::string layout = this->layout();
    TempDirectory directory;
    RunResult result = run_runner(directory, {"20", CHILD, "children", "4", "16"},
        {{"HOURVANE_MEMORY", "131072"}, {"HOURVANE_TEST_GROUP", layout}});
    ASSERT_EQ(result.exit_status, 0);
    Report report = read_report(directory);
    EXPECT_EQ(report["status"], "OK");
    EXPECT_EQ(report["memory-limit"], "box");
    EXPECT_EQ(report.count("oom-killed"), 0u);
    // Four processes of 16 MiB at once: the box's peak holds them together.
    EXPECT_GE(std::stol(report["max-memory"]), 4 * 16 * 1024);
    EXPECT_LE(std::stol(report["max-memory"]), 131072);
}

// In a box the kernel says whether the memory limit ended the run: a program that exits with
// an error of its own under it is not blamed on the limit.
TEST_P(RunnerGroupLayout, AnErrorExitInABoxNamesNoLimitThatDidNotEndIt)
{
    std::string layout = this->layout();
    TempDirectory directory;
    RunResult result = run_runner(
        directory, {"20", CHILD, "exit", "3"}, {{"HOURVANE_MEMORY", "262144"}, {"HOURVANE_TEST_GROUP", layout}});
    ASSERT_EQ(result.exit_status, 0);
    Report report = read_report(directory);
    EXPECT_EQ(report["status"], "RE");
    EXPECT_EQ(report["memory-limit"], "box");
    EXPECT_EQ(report["message"], "Exited with error status 3");
}

// HOURVANE_CPU_MS holds the box to its CPU time, counted by its group at every tick: a child
// that spins is ended as a time limit soon after 500 ms of it, long before its 10 s; one that
// sleeps 1400 ms uses little and ends by itself.
TEST_P(RunnerGroupLayout, CpuLimitEndsASpinningChildAndLetsASleepingOneEnd)
{
    std::string layout = this->layout();
    {
        TempDirectory directory;
        RunResult result = run_runner(
            directory, {"10", CHILD, "loop"}, {{"HOURVANE_CPU_MS", "500"}, {"HOURVANE_TEST_GROUP", layout}});
        ASSERT_EQ(result.exit_status, 0);
        Report report = read_report(directory);
        if (report.count("max-memory") == 0)
            GTEST_SKIP() << "the group does not count CPU time here";
        EXPECT_EQ(report["status"], "TO");
        EXPECT_EQ(report["message"], "Time limit exceeded");
        EXPECT_GE(std::stod(report["time"]), 0.5);
        EXPECT_LT(std::stod(report["time-wall"]), 5.0) << "ended by the CPU limit, not by the 10 s";
        EXPECT_LT(std::stol(report["ticks"]), 18 * 5);
    }
    TempDirectory directory;
    RunResult result = run_runner(
        directory, {"10", CHILD, "sleep", "1400"}, {{"HOURVANE_CPU_MS", "500"}, {"HOURVANE_TEST_GROUP", layout}});
    ASSERT_EQ(result.exit_status, 0);
    Report report = read_report(directory);
    EXPECT_EQ(report["status"], "OK");
    EXPECT_GE(std::stod(report["time-wall"]), 1.3);
}

// A fork loop that takes every process it may: the run judged beside it still starts and passes.
TEST_P(RunnerGroupLayout, ForkLoopHeldToThirtyTwoProcessesLeavesTheRunBesideItsStart)
{
    std::string layout = this->layout();
    TempDirectory looping;
    TempDirectory honest;
    std::thread loop([&] {
        run_runner(looping, {"20", CHILD, "forkmax", "1000", "made", "sleep", "1500"},
            {{"HOURVANE_PROCESSES", "32"}, {"HOURVANE_TEST_GROUP", layout}});
    });
    // The honest run starts once the loop holds all it could get.
    for (int waited = 0; !looping.exists("made") && waited < 10000; waited += 10)
        usleep(10000);
    RunResult result = run_runner(honest, {"5", CHILD, "write", "ran", "yes"}, {{"HOURVANE_TEST_GROUP", layout}});
    loop.join();
    EXPECT_EQ(looping.read("made"), "31") << "the program and 31 more";
    EXPECT_EQ(read_report(looping)["status"], "OK");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(read_report(honest)["status"], "OK");
    EXPECT_EQ(honest.read("ran"), "yes");
}

// Without a group, a program run as a user of its own is held by that user's process count.
TEST(RunnerGroup, WithoutAGroupAUserOfItsOwnIsHeldToThirtyTwoProcesses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as another user";
    // An id nobody else runs as: the count is that of this program's processes alone.
    std::string user = std::to_string(61000 + getpid() % 4000);
    TempDirectory directory;
    chmod(directory.path().c_str(), 0777);
    RunResult result = run_runner(directory, {"20", CHILD, "forkmax", "1000", "made"},
        {{"HOURVANE_PROCESSES", "32"}, {"HOURVANE_TEST_GROUP", "none"}, {"HOURVANE_USER", user}});
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(directory.read("made"), "31");
    EXPECT_EQ(read_report(directory)["status"], "OK");
}

// Without a group, HOURVANE_CPU_MS still holds the whole box at a tick: the CPU time of all its
// processes together, those still running and those ended, reaped by a parent or by the
// kernel, each of which stays within the whole second each process may use alone. A program
// that sleeps is not ended by it. In a box and without one.
TEST(RunnerGroup, WithoutAGroupTheCpuLimitHoldsAllTheProgramsProcessesTogether)
{
    struct Case {
        std::vector<std::string> program;
        std::string status;
    };
    const std::vector<Case> cases = {
        {{"spinners", "4"}, "TO"},
        {{"grandchild", "400", "grandchild", "400"}, "TO"},
        {{"autoreaped", "6", "300"}, "TO"},
        {{"sleep", "1400"}, "OK"},
    };
    for (const std::string box : {"", "none"}) {
        for (const Case& one : cases) {
            SCOPED_TRACE("box '" + box + "': " + one.program[0]);
            TempDirectory directory;
            std::vector<std::string> arguments = {"10", CHILD};
            arguments.insert(arguments.end(), one.program.begin(), one.program.end());
            Environment environment = {{"HOURVANE_CPU_MS", "500"}, {"HOURVANE_TEST_GROUP", "none"}};
            if (!box.empty())
                environment["HOURVANE_TEST_BOX"] = box;
            RunResult result = run_runner(directory, arguments, environment);
            ASSERT_EQ(result.exit_status, 0) << result.error;
            Report report = read_report(directory);
            EXPECT_EQ(report["status"], one.status);
            if (one.status == "TO") {
                EXPECT_EQ(report["message"], "Time limit exceeded");
                EXPECT_GE(std::stod(report["time"]), 0.5);
                EXPECT_LT(std::stol(report["ticks"]), 18 * 5) << "ended by the CPU limit, not by the 10 s";
            }
        }
    }
}

// Neither a group nor a user of its own: the process limit holds nothing, and a line says so.
TEST(RunnerGroup, WithoutAGroupOrAUserTheProcessLimitIsSaidNotToHold)
{
    TempDirectory directory;
    RunResult result = run_runner(directory, {"5", CHILD, "forkmax", "40", "made"},
        {{"HOURVANE_PROCESSES", "32"}, {"HOURVANE_TEST_GROUP", "none"}});
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.error,
        "Hourvane: no control group for the program, and it runs as the caller: its process limit is not held\n");
    EXPECT_EQ(directory.read("made"), "40");
    EXPECT_EQ(read_report(directory)["status"], "OK");
}

// A process limit beyond any the kernel can hold is no limit, not a reason to run without a group.
TEST_P(RunnerGroupLayout, ProcessLimitBeyondTheKernelsKeepsTheGroup)
{
    for (std::string processes : {"4194303", "4194304", "4294967295"}) {
        TempDirectory directory;
        RunResult result = run_runner(directory, {"5", CHILD, "forkmax", "40", "made"},
            {{"HOURVANE_PROCESSES", processes}, {"HOURVANE_MEMORY", "65536"}, {"HOURVANE_TEST_GROUP", layout()}});
        ASSERT_EQ(result.exit_status, 0);
        EXPECT_EQ(read_report(directory)["memory-limit"], "box") << processes;
        EXPECT_EQ(directory.read("made"), "40") << processes;
    }
}

// A group left by an earlier runner of the same process id, killed before it could remove it,
// is no reason to run without one.
TEST_P(RunnerGroupLayout, GroupLeftByAKilledRunnerOfTheSameIdIsTakenOver)
{
    std::string parent = group_parent(layout());
    TempDirectory directory;
    // The shell makes the folder its next program would make, then becomes that program.
    std::string left = parent + "/hourvane-$$-1";
    RunResult result
        = testing_support::run_program("/bin/sh", {"-c", "mkdir " + left + " && exec \"$0\" 5 \"$1\"", RUNNER, CHILD},
            {{"HOURVANE_REPORT", REPORT}, {"HOURVANE_MEMORY", "65536"}, {"HOURVANE_TEST_GROUP", layout()}},
            directory.path());
    EXPECT_EQ(result.exit_status, 0) << result.error;
    EXPECT_EQ(read_report(directory)["memory-limit"], "box");
}

// A start refused because no process may be made is told as such, not as "not a program".
// A runner killed by SIGKILL cannot remove its group: a later run removes such folders of
// runners that are gone once they are a minute old. A young one (the moment between a folder's
// making and its keeper's move, as another PID namespace's runner of the same number may be in)
// and one of a runner still alive stay.
TEST_P(RunnerGroupLayout, FoldersOfGoneRunnersAreSweptOnceAMinuteOld)
{
    std::string parent = group_parent(layout());
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    std::string old_gone = parent + "/hourvane-" + std::to_string(gone) + "-7";
    std::string young_gone = parent + "/hourvane-" + std::to_string(gone) + "-8";
    std::string old_alive = parent + "/hourvane-" + std::to_string(getpid()) + "-9";
    for (const std::string& folder : {old_gone, young_gone, old_alive})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    timeval five_minutes_ago[2] = {{time(nullptr) - 300, 0}, {time(nullptr) - 300, 0}};
    ASSERT_EQ(utimes(old_gone.c_str(), five_minutes_ago), 0);
    ASSERT_EQ(utimes(old_alive.c_str(), five_minutes_ago), 0);

    TempDirectory directory;
    RunResult result = run_runner(directory, {"5", CHILD}, {{"HOURVANE_TEST_GROUP", layout()}});
    EXPECT_EQ(result.exit_status, 0) << result.error;
    EXPECT_NE(access(old_gone.c_str(), F_OK), 0) << "a minute old, its runner gone: removed";
    EXPECT_EQ(access(young_gone.c_str(), F_OK), 0) << "young: kept";
    EXPECT_EQ(access(old_alive.c_str(), F_OK), 0) << "its runner alive: kept";
    for (const std::string& folder : {old_gone, young_gone, old_alive})
        rmdir(folder.c_str());
}

TEST(RunnerGroup, StartRefusedAtTheProcessCountIsToldAsSuch)
{
    std::string pids = own_group_folder("pids");
    if (pids.empty() || access(pids.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable cgroup v1 pids hierarchy here, to hold the runner to one process";
    std::string folder = pids + "/runner-group-test-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/pids.max") << "1";
    TempDirectory directory;
    // The shell enters the group and becomes the runner: its one process.
    RunResult result = testing_support::run_program("/bin/sh",
        {"-c", "echo 0 > " + folder + "/cgroup.procs && exec \"$0\" 5 \"$1\"", RUNNER, CHILD},
        {{"HOURVANE_REPORT", REPORT}}, directory.path());
    rmdir(folder.c_str());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.error, "Hourvane: cannot start " + CHILD + ": too many processes (12)\n");
    Report report = read_report(directory);
    EXPECT_EQ(report["status"], "XX");
    EXPECT_EQ(report["message"], "cannot start " + CHILD + ": too many processes (12)");
}

// Thousands of busy threads on the runner's one core: the runner's tick and the keeper's kill
// still come on time, and the run's figures are counted.
TEST(RunnerGroup, TwoThousandBusyThreadsOnTheRunnersCoreAreKilledAtTheLimitAndCounted)
{
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    int core = -1;
    for (int at = 0; at < CPU_SETSIZE; ++at)
        if (CPU_ISSET(at, &own))
            core = at;
    for (std::string layout : {"any", "none"}) {
        SCOPED_TRACE(layout);
        TempDirectory directory;
        Environment environment = {{"HOURVANE_REPORT", REPORT}};
        if (layout == "none")
            environment["HOURVANE_TEST_GROUP"] = "none";
        RunResult result = testing_support::run_program("/usr/bin/taskset",
            {"-c", std::to_string(core), RUNNER, "1", CHILD, "threads", "2047"}, environment, directory.path());
        ASSERT_EQ(result.exit_status, 0) << result.error;
        Report report = read_report(directory);
        EXPECT_EQ(report["status"], "TO");
        EXPECT_EQ(report["ticks"], "18");
        // Killed at tick 19, 1.0436 s after the start; a busy machine may add to it, not a second.
        EXPECT_GE(std::stod(report["time-wall"]), 1.04);
        EXPECT_LE(std::stod(report["time-wall"]), 1.5);
        EXPECT_GT(std::stod(report["time"]), 0.0);
        // One core: its CPU time cannot be much above its wall time.
        EXPECT_LE(std::stod(report["time"]), std::stod(report["time-wall"]) + 0.1);
        EXPECT_GT(std::stol(report["max-rss"]), 0);
    }
}

TEST(RunnerGroup, EveryProgramIsTheFirstTheKernelEndsWhenMemoryRunsOut)
{
    std::vector<Environment> ways = {{}, {{"HOURVANE_TEST_BOX", "none"}}, {{"HOURVANE_TEST_GROUP", "none"}}};
    if (geteuid() == 0)
        ways.push_back({{"HOURVANE_USER", "nobody"}});
    for (const Environment& way : ways) {
        TempDirectory directory;
        chmod(directory.path().c_str(), 0777);
        RunResult result = run_runner(directory, {"5", CHILD, "oomscore", "score"}, way);
        ASSERT_EQ(result.exit_status, 0);
        EXPECT_EQ(directory.read("score"), "1000") << (way.empty() ? "box" : way.begin()->first);
    }
}

// The group is the run's alone: made for it, gone after it.
TEST_P(RunnerGroupLayout, GroupIsRemovedAfterTheRun)
{
    std::string layout = this->layout();
    std::string parent = group_parent(layout);
    TempDirectory directory;
    pid_t runner = 0;
    bool seen_during = false;
    runner_testing::run_runner_as_itself(directory.path(), {"5", CHILD, "sleep", "300", "leave", "3"},
        {"HOURVANE_MEMORY=65536", "HOURVANE_TEST_GROUP=" + layout}, [&](pid_t pid) {
            runner = pid;
            for (int waited = 0; waited < 3000 && !seen_during; waited += 10) {
                seen_during = access((parent + "/hourvane-" + std::to_string(pid) + "-1").c_str(), F_OK) == 0;
                usleep(10000);
            }
        });
    EXPECT_TRUE(seen_during) << "the group of runner " << runner << " in " << parent;
    EXPECT_NE(access((parent + "/hourvane-" + std::to_string(runner) + "-1").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RunnerGroupLayout, testing::Values("unified", "split"),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
