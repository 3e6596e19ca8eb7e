// End-to-end tests of the runner's run report (HOURVANE_REPORT) and its opt-in limits
// (HOURVANE_MEMORY, HOURVANE_OUTPUT): the built runner with the project's child helper.
//
// Times are checked within bounds that hold on a busy machine; ticks against the run log.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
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
using Report = std::map<std::string, std::string>;
using Environment = std::map<std::string, std::string>;

const char REPORT[] = "run.rep";

const Environment WITH_REPORT = {{"HOURVANE_REPORT", REPORT}};

Report read_report(const TempDirectory& directory, const std::string& name = REPORT)
{
    return testing_support::read_report(directory, name);
}

double seconds_of(const std::string& text)
{
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]+\\.[0-9]{3}"))) << text;
    return std::stod(text);
}

struct ReportCase {
    const char* what;
    std::vector<std::string> arguments;
    Report expected;       // every key but the measured ones, with its value
    bool measured = true;  // time, time-wall and max-rss are there
    // The child must end within the first tick, which a start delayed by a busy machine can
    // miss: then the runner rightly kills it, and the case is run again.
    int tries = 1;
};

TEST(RunReport, OneLinePerFactForEveryWayARunEnds)
{
    const ReportCase cases[] = {
        {"quick exit 0", {"5", CHILD}, {{"status", "OK"}, {"exitcode", "0"}}},
        {"exit 3", {"5", CHILD, "exit", "3"},
            {{"status", "RE"}, {"exitcode", "3"}, {"message", "Exited with error status 3"}}},
        {"SIGSEGV", {"5", CHILD, "segv"},
            {{"status", "SG"}, {"exitsig", "11"}, {"message", "Caught fatal signal 11 (Segmentation fault)"}}},
        {"abort", {"5", CHILD, "abort"},
            {{"status", "SG"}, {"exitsig", "6"}, {"message", "Caught fatal signal 6 (Aborted)"}}},
        {"killed at the limit", {"1", CHILD, "loop"},
            {{"status", "TO"}, {"killed", "1"}, {"message", "Time limit exceeded"}}},
        // Limit 0 is used up at the first tick; a child that ended before it is logged with the
        // limit, and is out of time although nobody killed it.
        {"ended in the last tick", {"0", CHILD, "exit", "3"}, {{"status", "TO"}, {"message", "Time limit exceeded"}},
            true, 5},
        {"not found", {"5", "./missing"}, {{"status", "XX"}, {"message", "cannot start ./missing: file not found (2)"}},
            false},
        {"no run bit", {"5", "./plain"}, {{"status", "XX"}, {"message", "cannot start ./plain: access denied (5)"}},
            false},
    };
    for (const ReportCase& test : cases) {
        TempDirectory directory;
        RunResult result;
        Report report;
        for (int attempt = 0; attempt < test.tries; ++attempt) {
            directory.write("plain", "#!/bin/sh\n");
            directory.write(REPORT, "status:stale\nold:line\n");
            std::filesystem::remove(directory.at("Hourvane.Txt"));
            result = run_runner(directory, test.arguments, WITH_REPORT);
            report = read_report(directory);
            if (report.count("killed") == test.expected.count("killed"))
                break;
        }
        EXPECT_EQ(result.exit_status, 0) << test.what;
        EXPECT_EQ(result.output, "") << test.what;
        std::vector<long> logged = run_log_lines(directory);
        ASSERT_EQ(logged.size(), 1u) << test.what;
        Report expected = test.expected;
        expected["ticks"] = std::to_string(logged[0]);
        if (test.measured) {
            for (const char* key : {"time", "time-wall", "max-rss"}) {
                ASSERT_EQ(report.count(key), 1u) << test.what << ": " << key;
                expected[key] = report[key];
            }
            seconds_of(report["time"]);
            seconds_of(report["time-wall"]);
            EXPECT_TRUE(std::regex_match(report["max-rss"], std::regex("[1-9][0-9]*"))) << test.what;
            // The box's peak, where the run had a group of its own (runner_group_test).
            if (report.count("max-memory") != 0) {
                expected["max-memory"] = report["max-memory"];
                EXPECT_TRUE(std::regex_match(report["max-memory"], std::regex("[1-9][0-9]*"))) << test.what;
            }
        }
        EXPECT_EQ(report, expected) << test.what;
        EXPECT_EQ(directory.list(), (std::vector<std::string>{"Hourvane.Txt", "plain", REPORT})) << test.what;
    }
}

TEST(RunReport, KilledAtTheLimitAfterItsTicksOfWallTime)
{
    TempDirectory directory;
    ASSERT_EQ(run_runner(directory, {"1", CHILD, "loop"}, WITH_REPORT).exit_status, 0);
    Report report = read_report(directory);
    EXPECT_EQ(report["ticks"], "18");
    // Killed at tick 19, 1.0436 s after the tick clock's start; the program starts a few ms
    // after the clock (more on a busy machine or under the sanitizers), so its wall time is
    // counted from a little later: beyond the 18 ticks of 0.989 s all the same.
    EXPECT_GE(seconds_of(report["time-wall"]), 1.0);
    EXPECT_LE(seconds_of(report["time-wall"]), 1.6);
    // A killed program's CPU time still counts; one busy thread spends at most its wall time.
    // (How much of it the loop gets depends on the machine's load.)
    EXPECT_GT(seconds_of(report["time"]), 0.0);
    EXPECT_LE(seconds_of(report["time"]), seconds_of(report["time-wall"]) + 0.05);
}

TEST(RunReport, CpuTimeAndPeakMemoryOfTheProgramAndWhatItStarted)
{
    struct Case {
        const char* what;
        std::vector<std::string> child;
        double time_at_least, time_at_most;
        long rss_at_least_kib;
    };
    const Case cases[] = {
        {"busy 0.5 s", {"busy", "500"}, 0.45, 0.7, 0},
        {"a grandchild busy 0.5 s", {"grandchild", "500"}, 0.45, 0.7, 0},
        {"touches 100 MiB", {"touch", "100"}, 0.0, 5.0, 100 * 1024},
    };
    for (const Case& test : cases) {
        TempDirectory directory;
        std::vector<std::string> arguments = {"10", CHILD};
        arguments.insert(arguments.end(), test.child.begin(), test.child.end());
        ASSERT_EQ(run_runner(directory, arguments, WITH_REPORT).exit_status, 0) << test.what;
        Report report = read_report(directory);
        EXPECT_EQ(report["status"], "OK") << test.what;
        double time = seconds_of(report["time"]);
        EXPECT_GE(time, test.time_at_least) << test.what;
        EXPECT_LE(time, test.time_at_most) << test.what;
        EXPECT_GE(seconds_of(report["time-wall"]), time * 0.5) << test.what;
        EXPECT_GE(std::stol(report["max-rss"]), test.rss_at_least_kib) << test.what;
    }
}

TEST(RunReport, WithoutTheVariableNothingElseIsWritten)
{
    TempDirectory directory;
    ASSERT_EQ(run_runner(directory, {"5", CHILD, "exit", "3"}, {}).exit_status, 0);
    EXPECT_EQ(directory.list(), std::vector<std::string>{"Hourvane.Txt"});
}

TEST(RunReport, FullDiskIsStop101AfterTheRunLogLineAndKeepsTheOldReport)
{
    TempDirectory directory;
    mkdir(directory.at("small").c_str(), 0755);
    testing_support::SmallFilesystem small(directory.at("small"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small filesystem here";
    directory.write("small/run.rep", "status:OK\n");
    small.fill();
    RunResult result = run_runner(directory, {"5", CHILD, "exit", "3"}, {{"HOURVANE_REPORT", "small/run.rep"}});
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_TRUE(std::regex_match(result.output, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << result.output;
    EXPECT_EQ(result.error, "Hourvane: cannot write the report small/run.rep: disk full (101)\n");
    EXPECT_EQ(run_log_lines(directory).size(), 1u);
    EXPECT_EQ(directory.read("small/run.rep"), "status:OK\n");
    EXPECT_FALSE(directory.exists("small/run.$$$"));
}

// Something in the report's place that is no file (a named pipe, a socket, a device) is access
// denied and stays: the report's rename would replace it by a file (for a runner run as root
// with HOURVANE_REPORT=/dev/null, the machine's /dev/null).
TEST(RunReport, NoFileInItsPlaceIsReplaced)
{
    for (const char* kind : {"fifo", "socket", "device"}) {
        TempDirectory directory;
        if (!testing_support::make_no_file(kind, directory.at(REPORT))) {
            EXPECT_STREQ(kind, "device") << "only a device needs root";
            continue;
        }
        struct stat before, after;
        ASSERT_EQ(lstat(directory.at(REPORT).c_str(), &before), 0);
        RunResult result = run_runner(directory, {"5", CHILD, "exit", "0"}, WITH_REPORT);
        EXPECT_EQ(result.exit_status, 5) << kind;
        EXPECT_EQ(result.error, std::string("Hourvane: cannot write the report ") + REPORT + ": access denied (5)\n")
            << kind;
        EXPECT_EQ(run_log_lines(directory).size(), 1u) << kind;
        ASSERT_EQ(lstat(directory.at(REPORT).c_str(), &after), 0) << kind;
        EXPECT_EQ(after.st_ino, before.st_ino) << kind;
        EXPECT_EQ(after.st_mode, before.st_mode) << kind;
        EXPECT_FALSE(directory.exists("run.$$$")) << kind;
    }
}

TEST(RunnerLimitValues, NotAPositiveDecimalNumberStartsNothing)
{
    for (const char* name : {"HOURVANE_MEMORY", "HOURVANE_OUTPUT", "HOURVANE_PROCESSES"}) {
        for (std::string value : {"abc", "0", "00", "-5", "+5", " 5", "5 ", "1.5", "64k", "$40"}) {
            TempDirectory directory;
            RunResult result = run_runner(
                directory, {"5", CHILD, "write", "ran", "yes"}, {{name, value}, {"HOURVANE_REPORT", REPORT}});
            EXPECT_EQ(result.exit_status, 1) << name << "=" << value;
            EXPECT_EQ(result.output, "Error: wrong " + std::string(name) + " value: " + value + "\r\n");
            EXPECT_TRUE(directory.list().empty()) << name << "=" << value << ": no child, no run log, no report";
        }
    }
}

// The cores a process may run on, as its status in /proc lists them.
std::string cores_allowed(const std::string& status)
{
    std::smatch found;
    std::regex_search(status, found, std::regex("Cpus_allowed_list:\\s*(\\S+)"));
    return found.size() > 1 ? found[1].str() : "";
}

TEST(RunnerLimitValues, HOURVANE_COREKeepsTheProgramOnThatCoreAlone)
{
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    int last = -1;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &own))
            last = core;
    ASSERT_GE(last, 0);
    std::ifstream self("/proc/self/status");
    const std::string mine = cores_allowed(std::string(std::istreambuf_iterator<char>(self), {}));
    const std::string program = "#!/bin/sh\ncat /proc/self/status > status\n";
    for (const std::string& core : {std::to_string(last), std::string()}) {
        TempDirectory directory;
        directory.write("cores.sh", program);
        ASSERT_EQ(chmod(directory.at("cores.sh").c_str(), 0755), 0);
        RunResult result = run_runner(directory, {"5", "./cores.sh"}, {{"HOURVANE_CORE", core}});
        EXPECT_EQ(result.exit_status, 0) << result.output << result.error;
        // The program, and what it started (cat), on that core alone; unset, where the runner may run.
        EXPECT_EQ(cores_allowed(directory.read("status")), core.empty() ? mine : core) << "HOURVANE_CORE=" << core;
    }
    for (std::string value : {"abc", "-1", "+1", " 1", "1 ", "1024", "99999999999"}) {
        TempDirectory directory;
        RunResult result = run_runner(
            directory, {"5", CHILD, "write", "ran", "yes"}, {{"HOURVANE_CORE", value}, {"HOURVANE_REPORT", REPORT}});
        EXPECT_EQ(result.exit_status, 1) << "HOURVANE_CORE=" << value;
        EXPECT_EQ(result.output, "Error: wrong HOURVANE_CORE value: " + value + "\r\n");
        EXPECT_TRUE(directory.list().empty()) << "HOURVANE_CORE=" << value << ": no child, no run log, no report";
    }
    // A core this machine does not have: the program does not start, and the report says so.
    TempDirectory directory;
    RunResult result = run_runner(
        directory, {"5", CHILD, "write", "ran", "yes"}, {{"HOURVANE_CORE", "1023"}, {"HOURVANE_REPORT", REPORT}});
    EXPECT_FALSE(directory.exists("ran")) << result.output << result.error;
    EXPECT_NE(directory.read(REPORT).find("status:XX"), std::string::npos) << directory.read(REPORT);
}

TEST(RunnerLimitValues, PositiveDecimalNumbersRunTheChild)
{
    for (std::string value : {"1048576", "007000000", "99999999999999999999"}) {
        TempDirectory directory;
        RunResult result = run_runner(directory, {"5", CHILD, "write", "ran", "yes"},
            {{"HOURVANE_MEMORY", value}, {"HOURVANE_OUTPUT", value}, {"HOURVANE_PROCESSES", value},
                {"HOURVANE_REPORT", REPORT}});
        EXPECT_EQ(result.exit_status, 0) << value;
        EXPECT_EQ(directory.read("ran"), "yes") << value;
        EXPECT_EQ(read_report(directory)["status"], "OK") << value;
    }
}

}  // namespace

namespace {

// Without a group for the box, the memory limit is each process's address space. The limits are
// inherited: a script that runs the helper as a process of its own is held to them as the
// helper is.
TEST(RunnerOptInLimits, WithoutAGroupMemoryLimitRefusesA200MiBAllocationToEachProcess)
{
    for (bool through_a_script : {false, true}) {
        TempDirectory directory;
        // The script's helper beside it in the working folder: the box shows the program's own
        // folder, not the helper's, which may lie in a /tmp the box replaces.
        std::filesystem::copy_file(CHILD, directory.at("child"));
        directory.write("script", "#!/bin/sh\n./child touch 200\n");
        chmod(directory.at("script").c_str(), 0755);
        std::vector<std::string> arguments = {"10", CHILD, "touch", "200"};
        if (through_a_script)
            arguments = {"10", "./script"};
        RunResult result = run_runner(directory, arguments,
            {{"HOURVANE_MEMORY", "65536"}, {"HOURVANE_REPORT", REPORT}, {"HOURVANE_TEST_GROUP", "none"}});
        ASSERT_EQ(result.exit_status, 0);
        Report report = read_report(directory);
        EXPECT_EQ(report["status"], "RE") << through_a_script;
        EXPECT_EQ(report["memory-limit"], "process") << through_a_script;
        EXPECT_EQ(report.count("max-memory"), 0u) << "no box, no box's peak";
        EXPECT_EQ(report.count("oom-killed"), 0u);
        EXPECT_EQ(report["exitcode"], "100") << through_a_script;
        EXPECT_EQ(report["message"], "Exited with error status 100 (memory limit of 65536 KiB in force)");
        EXPECT_LT(std::stol(report["max-rss"]), 65536) << through_a_script;
    }
    // The same allocation without the limit.
    TempDirectory directory;
    ASSERT_EQ(run_runner(directory, {"10", CHILD, "touch", "200"}, WITH_REPORT).exit_status, 0);
    EXPECT_EQ(read_report(directory)["status"], "OK");
}

// HOURVANE_WALL_MS gives the tick limit in place of the command line's seconds: 700 ms is 12.74
// ticks, 13, logged as whole ticks as ever.
TEST(RunnerOptInLimits, WallLimitInMillisecondsIsTheTickLimit)
{
    TempDirectory directory;
    RunResult result = run_runner(
        directory, {"10", CHILD, "sleep", "3000"}, {{"HOURVANE_WALL_MS", "700"}, {"HOURVANE_REPORT", REPORT}});
    ASSERT_EQ(result.exit_status, 0);
    Report report = read_report(directory);
    EXPECT_EQ(report["status"], "TO");
    EXPECT_EQ(report["ticks"], "13");
    EXPECT_EQ(directory.read("Hourvane.Txt"), "13\r\n");
    EXPECT_LT(std::stod(report["time-wall"]), 2.0);
    for (const char* wrong : {"0", "-5", "0.7"}) {
        TempDirectory refused;
        RunResult said = run_runner(refused, {"10", CHILD, "exit", "0"}, {{"HOURVANE_WALL_MS", wrong}});
        EXPECT_NE(said.exit_status, 0) << wrong;
        EXPECT_NE(said.output.find("HOURVANE_WALL_MS"), std::string::npos) << said.output;
    }
}

TEST(RunnerOptInLimits, OutputLimitEndsYesAtOneMiBWithSignal25)
{
    TempDirectory directory;
    RunResult result
        = run_runner(directory, {"10", "/usr/bin/yes"}, {{"HOURVANE_OUTPUT", "1024"}, {"HOURVANE_REPORT", REPORT}});
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output.size(), 1024u * 1024u) << "standard output is a file, held to the limit";
    Report report = read_report(directory);
    EXPECT_EQ(report["status"], "SG");
    EXPECT_EQ(report["exitsig"], "25");
    EXPECT_EQ(report["message"], "Output limit exceeded");
    EXPECT_EQ(report.count("exitcode"), 0u);
}

}  // namespace
