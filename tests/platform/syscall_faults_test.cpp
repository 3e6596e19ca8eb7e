// Every system call of the Linux platform layer's table failed in turn, in the tests' builds of
// both programs (HOURVANE_TEST_FAIL_CALL: every call of that entry fails with EIO, those on the
// standard handles excepted): the files layer's, the program run's and the box's namespaces'.
// A failure the program cannot go on from ends it with its code, the stop line and one line of
// words, and leaves TEMP and the run log as they were; one it can go on from (the directory's
// lock, a look at the terminal, a piece of the box, a start that failed) leaves the run as it
// would be without it, with its one line where it has one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "platform/linux/linux_syscalls.h"
#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::RUNNER;
using testing_support::RunResult;
using testing_support::TempDirectory;

// What became of the child, which writes a file and ends.
enum class Child {
    ran,        // it wrote its file
    not_run,    // it never started
    cut_short,  // its box was ended under it, before or after it wrote
};

struct FaultCase {
    const char* call;
    int scorer_status;
    const char* scorer_words;  // after "scorer: "; empty for a run that went on
    int runner_status;
    std::string runner_words;  // after "Hourvane: "; a run that went on may have its line too
    Child child = Child::ran;
    // The runner runs the child as a user of its own (as root only: elsewhere the call is
    // never made, and the case is left out).
    bool switches_user = false;
    // The run report's status, where the case looks at how the run was recorded.
    const char* status = nullptr;
};

const char TEMP_OPEN[] = "cannot open TEMP: data error (154)";
const char TEMP_READ[] = "cannot read TEMP: data error (154)";
const char TEMP_SAVE[] = "cannot save TEMP: data error (154)";
const char ANSWER_OPEN[] = "cannot open the answer file ans/cost.r2: data error (154)";
const std::string LOG_APPEND = "cannot append to Hourvane.Txt: data error (154)";
const char NO_NETWORK[] = "the box lacks: network namespace";
const std::string NOT_FOUND = "cannot start {child}: file not found (2)";
const std::string LACKS = "the box lacks: ";
const std::string NO_VIEW_ROOT = "view of the system's folders alone, devices, private /tmp and /dev/shm, own /proc, "
                                 "HOURVANE_HIDE folders, writable working folder";
const std::string NO_VIEW = LACKS + NO_VIEW_ROOT;
const std::string ROOT_ONLY = ", root-only files of /etc covered";
const std::string NO_SHOWN = LACKS + "HOURVANE_SHOW folders";

// The runner's lines, one after the other.
std::string lines(std::initializer_list<std::string> each)
{
    std::string joined;
    for (const std::string& line : each)
        joined += (joined.empty() ? "" : "\nHourvane: ") + line;
    return joined;
}
const char NO_TICKS[] = "cannot start the tick clock, so no time limit could be kept: data error (154)";

// The scorer judges with TEMP a link to its board and the answer found under another letter
// case; the runner appends to a run log that is a link found under another letter case. So
// each run passes through every kind of call of the layer.
const FaultCase CASES[] = {
    // The box's view, which shares the table, lacks the pieces the call makes; a view whose
    // root holds no /lib* (the system's folders could not be listed, or a link of them read) has
    // no loader for the child, which is then not found.
    {"open", 154, TEMP_OPEN, 154, lines({LACKS + "devices" + ROOT_ONLY, LOG_APPEND})},
    // The runner's look for an end mark to cut may fail; the keeper, which shares the table,
    // cannot read whether its group holds the program, and starts nothing.
    {"read", 154, TEMP_READ, 0, "", Child::not_run},
    // The keeper, which shares the table, cannot take the group's answer: the child never starts.
    {"write", 154, TEMP_SAVE, 154, LOG_APPEND, Child::not_run},
    {"close", 154, TEMP_READ, 154, LOG_APPEND},
    // A log whose end cannot be found is not written at its start.
    {"lseek", 0, "", 154, LOG_APPEND},
    {"ftruncate", 0, "", 0, ""},
    {"fstat", 154, TEMP_OPEN, 154, LOG_APPEND},
    {"stat", 154, TEMP_SAVE, 154, lines({NO_VIEW + ", HOURVANE_SHOW folders", LOG_APPEND})},
    {"lstat", 154, TEMP_OPEN, 154, lines({NO_SHOWN + ROOT_ONLY, NOT_FOUND, LOG_APPEND}), Child::not_run},
    {"access", 154, TEMP_SAVE, 154, LOG_APPEND},
    {"fcntl", 0, "", 0, ""},
    {"isatty", 0, "", 0, ""},
    {"rename", 154, TEMP_SAVE, 0, ""},
    {"unlink", 154, "cannot create board.$$$: data error (154)", 0, LACKS + ROOT_ONLY.substr(2)},
    {"fsync", 154, TEMP_SAVE, 0, ""},
    {"flock", 0, "", 0, ""},  // judged without the directory's lock
    {"opendir", 154, ANSWER_OPEN, 154, lines({NO_SHOWN, NOT_FOUND, LOG_APPEND}), Child::not_run},
    {"readdir", 154, ANSWER_OPEN, 154, lines({NO_SHOWN, NOT_FOUND, LOG_APPEND}), Child::not_run},
    {"closedir", 0, "", 0, ""},
    {"readlink", 154, TEMP_OPEN, 154, lines({NO_SHOWN, NOT_FOUND, LOG_APPEND}), Child::not_run},
    // The program run's: a start that failed is logged and reported like any run.
    {"pipe2", 0, "", 0, "cannot start {child}: data error (154)", Child::not_run},
    {"poll", 0, "", 0, ""},
    {"kill", 0, "", 0, ""},  // the child ends by itself
    {"wait4", 0, "", 0, ""},
    {"waitid", 0, "", 0, ""},
    // The keeper cannot wait for the program: the box is ended, and the run is no good end.
    {"waitpid", 0, "", 0, "", Child::cut_short, false, "SG"},
    // The tick's signal not caught, or its clock not read: no tick, so nothing starts.
    {"sigaction", 0, "", 154, NO_TICKS, Child::not_run},
    {"sigprocmask", 0, "", 0, ""},
    {"prctl", 0, "", 0, ""},
    {"clock_gettime", 0, "", 154, NO_TICKS, Child::not_run},
    // The box's namespaces: its network one cannot be made (no loopback), or is made by the
    // keeper where the runner's maker could not be had or joined.
    {"ioctl", 0, "", 0, NO_NETWORK},
    {"socket", 0, "", 0, NO_NETWORK},
    {"unshare", 0, "", 0, NO_NETWORK},
    {"setns", 0, "", 0, ""},
    // No keeper (nor the network's maker): a start that failed.
    {"clone", 0, "", 0, "cannot start {child}: data error (154)", Child::not_run},
    // The PC's: a tick clock that cannot be made or armed is no limit, and the run stops before
    // it starts; the terminal (none in the tests) and the tick's time slice are done without.
    // The child's steps before its exec: a switch of user or an exec that failed is a start
    // that failed; the rest leave the child as it would be.
    {"getrlimit", 0, "", 0, ""},
    // A limit that cannot be set: the program is not run without it.
    {"setrlimit", 0, "", 0, "cannot start {child}: data error (154)", Child::not_run},
    {"sched_setaffinity", 0, "", 0, ""},
    {"setgroups", 0, "", 0, "cannot start {child}: data error (154)", Child::not_run, true},
    {"setgid", 0, "", 0, "cannot start {child}: data error (154)", Child::not_run, true},
    {"setuid", 0, "", 0, "cannot start {child}: data error (154)", Child::not_run, true},
    {"setsid", 0, "", 0, ""},
    {"execve", 0, "", 0, "cannot start {child}: data error (154)", Child::not_run},
    {"close_range", 0, "", 0, ""},
    {"capset", 0, "", 0, ""},
    {"seccomp", 0, "", 0, ""},
    {"keyctl", 0, "", 0, ""},
    {"rt_sigaction", 0, "", 0, ""},
    {"timer_create", 0, "", 154, NO_TICKS, Child::not_run},
    {"timer_settime", 0, "", 154, NO_TICKS, Child::not_run},
    {"sched_setattr", 0, "", 0, ""},
    {"sched_getattr", 0, "", 0, ""},
    {"tcgetattr", 0, "", 0, ""},
    {"tcsetattr", 0, "", 0, ""},
    {"tcgetpgrp", 0, "", 0, ""},
    {"tcsetpgrp", 0, "", 0, ""},
    {"tcflow", 0, "", 0, ""},
    {"tcflush", 0, "", 0, ""},
    {"timer_delete", 0, "", 0, ""},
    {"getrusage", 0, "", 0, ""},
    // The wait of a child without a box under a CPU limit (not made here: the box is).
    {"pidfd_open", 0, "", 0, ""},
    // The id mappers of a box of a subordinate id (never asked for as root).
    {"posix_spawn", 0, "", 0, ""},
    // The box's group: one that cannot be made, entered or swept leaves the run to the limits of
    // each process.
    {"rmdir", 0, "", 0, ""},
    {"nanosleep", 0, "", 0, ""},
    {"eventfd", 0, "", 0, ""},
    {"getdents64", 0, "", 0, ""},
    {"fstatat", 0, "", 0, ""},
    {"unlinkat", 0, "", 0, ""},
    // The box's view: each piece that cannot be made is named. Where the view has a root of its
    // own but not the child's folder put back in it, the child is not found there.
    {"mkdir", 0, "", 0,
        lines({LACKS + "devices, private /tmp and /dev/shm, own /proc, writable working folder, HOURVANE_SHOW folders"
                + ROOT_ONLY,
            NOT_FOUND}),
        Child::not_run},
    {"realpath", 0, "", 0, lines({NO_SHOWN + ROOT_ONLY, NOT_FOUND}), Child::not_run},
    {"symlink", 0, "", 0, lines({LACKS + "devices, HOURVANE_SHOW folders", NOT_FOUND}), Child::not_run},
    {"move_mount", 0, "", 0, lines({LACKS + "devices, writable working folder, HOURVANE_SHOW folders", NOT_FOUND}),
        Child::not_run},
    {"mount_setattr", 0, "", 0,
        lines({LACKS + "view of the system's folders alone, devices, own /proc, HOURVANE_SHOW folders" + ROOT_ONLY,
            NOT_FOUND}),
        Child::not_run},
    {"chmod", 0, "", 0, ""},
    {"umount2", 0, "", 0, ""},
    // No root of the view's own: the child runs in the machine's view, in its working folder.
    {"getcwd", 0, "", 0, NO_VIEW},
    {"chdir", 0, "", 0, NO_VIEW},
    {"mount", 0, "", 0, NO_VIEW + ROOT_ONLY},
    {"open_tree", 0, "", 0, NO_VIEW},
    {"pivot_root", 0, "", 0, NO_VIEW},
};
static_assert(
    std::size(CASES) * sizeof(void*) == sizeof(LinuxSyscalls) + sizeof(LinuxPcCalls) + sizeof(LinuxProgramCalls),
    "a call of the tables without its case");

const std::string OLD_BOARD = "0 4 0\r\n\r\n1\r\n\r\n";
const std::string NEW_BOARD = "0 7 0\r\n\r\n1+3\r\n\r\n";
const std::string OLD_LOG = "17\r\n";
// The old line and the run's own ticks: a child that ends at once takes 0 of them on an idle
// machine, and may take a few on a busy one.
const std::regex NEW_LOG("17\r\n[0-9]+\r\n");

void expect_end(const RunResult& result, int status, const std::string& program, std::string words,
    const std::string& call, const std::string& child = CHILD)
{
    EXPECT_EQ(result.exit_status, status) << program << ", " << call << " failing: " << result.error;
    if (size_t at = words.find("{child}"); at != std::string::npos)
        words.replace(at, 7, child);
    EXPECT_EQ(result.error, words.empty() ? "" : program + ": " + words + "\n") << program << ", " << call;
    if (status == 0)
        return;
    EXPECT_TRUE(std::regex_search(
        result.output, std::regex("Runtime error " + std::to_string(status) + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$")))
        << program << ", " << call << ": " << result.output;
}

TEST(SyscallFaults, EachEndsWithItsCodeAndWordsAndLeavesTempAndTheRunLogAsTheyWere)
{
    for (const FaultCase& test : CASES) {
        TempDirectory scoring;
        scoring.write("board", OLD_BOARD);
        ASSERT_EQ(symlink("board", scoring.at("TEMP").c_str()), 0);
        scoring.write("cost.res", "42\r\n");
        scoring.write("ans/COST.R2", "42\r\n");
        RunResult scored = testing_support::run_program(SCORER_TEST_PATH, {},
            {{"TASK", "cost"}, {"NO", "2"}, {"MARK", "3"}, {"RES", "ans"}, {"HOURVANE_TEST_FAIL_CALL", test.call}},
            scoring.path(), 30);
        expect_end(scored, test.scorer_status, "scorer", test.scorer_words, test.call);
        EXPECT_EQ(scoring.read("board"), test.scorer_status == 0 ? NEW_BOARD : OLD_BOARD) << test.call;
        EXPECT_EQ(scoring.list(), (std::vector<std::string>{"TEMP", "ans", "board", "cost.res"})) << test.call;

        TempDirectory running;
        running.write("log", OLD_LOG);
        ASSERT_EQ(symlink("log", running.at("HOURVANE.TXT").c_str()), 0);
        std::map<std::string, std::string> environment = {{"HOURVANE_TEST_FAIL_CALL", test.call}};
        if (test.status != nullptr)
            environment["HOURVANE_REPORT"] = "run.rep";
        std::string child = CHILD;
        if (test.switches_user) {
            if (geteuid() != 0)
                continue;
            // A numeric id that no entry names, from a range no other test runs programs as; the
            // child where that user reaches it.
            environment["HOURVANE_USER"] = "2100998001";
            chmod(running.path().c_str(), 01777);
            child = running.at("child_helper");
            std::filesystem::copy_file(CHILD, child);
            chmod(child.c_str(), 0755);
        }
        RunResult ran = testing_support::run_program(
            RUNNER, {"5", child, "write", "ran", "yes"}, environment, running.path(), 30);
        expect_end(ran, test.runner_status, "Hourvane", test.runner_words, test.call, child);
        if (test.runner_status == 0)
            EXPECT_TRUE(std::regex_match(running.read("log"), NEW_LOG)) << test.call << ": " << running.read("log");
        else
            EXPECT_EQ(running.read("log"), OLD_LOG) << test.call;
        if (test.child != Child::cut_short) {
            EXPECT_EQ(running.exists("ran"), test.child == Child::ran) << test.call;
        }
        if (test.status != nullptr) {
            EXPECT_TRUE(std::regex_search(
                running.read("run.rep"), std::regex(std::string("(^|\n)status:") + test.status + "\r?\n")))
                << test.call << ": " << running.read("run.rep");
        }
        if (test.child == Child::ran) {
            EXPECT_EQ(running.read("ran"), "yes") << test.call;
        }
    }
}

// Whatever call fails, a program is held to its output, memory and CPU limits, or not run: it
// never writes, takes or spins past them.
TEST(SyscallFaults, UnderEachTheProgramRunsWithinItsLimitsOrNotAtAll)
{
    for (const FaultCase& test : CASES) {
        TempDirectory running;
        RunResult output = testing_support::run_program(RUNNER, {"5", CHILD, "fill", "big", "64", "error"},
            {{"HOURVANE_OUTPUT", "16"}, {"HOURVANE_TEST_FAIL_CALL", test.call}}, running.path(), 30);
        if (running.exists("big")) {
            EXPECT_LE(std::filesystem::file_size(running.at("big")), 16384u) << test.call << ": " << output.error;
        }
        RunResult memory = testing_support::run_program(RUNNER, {"5", CHILD, "touch", "256", "write", "touched", "yes"},
            {{"HOURVANE_MEMORY", "65536"}, {"HOURVANE_TEST_FAIL_CALL", test.call}}, running.path(), 30);
        EXPECT_FALSE(running.exists("touched")) << test.call << ": " << memory.error;
        RunResult cpu = testing_support::run_program(RUNNER, {"5", CHILD, "busy", "3000", "write", "burned", "yes"},
            {{"HOURVANE_CPU_MS", "100"}, {"HOURVANE_TEST_FAIL_CALL", test.call}}, running.path(), 30);
        EXPECT_FALSE(running.exists("burned")) << test.call << ": " << cpu.error;
    }
}

TEST(SyscallFaults, WithoutFlushesAskedForAFailingFlushGoesUnnoticedAndTheFilesAreStillReplaced)
{
    // Every fsync fails: the saves that flush stop with its code, those asked to flush nothing
    // call none and end well.
    for (const char* no_sync : {"", "1"}) {
        const bool flushes = *no_sync == '\0';
        TempDirectory scoring;
        scoring.write("TEMP", OLD_BOARD);
        scoring.write("cost.res", "42\r\n");
        scoring.write("ans/cost.r2", "42\r\n");
        RunResult scored = testing_support::run_program(SCORER_TEST_PATH, {},
            {{"TASK", "cost"}, {"NO", "2"}, {"MARK", "3"}, {"RES", "ans"}, {"SCORER_REPORT", "test.rep"},
                {"SCORER_NO_SYNC", no_sync}, {"HOURVANE_TEST_FAIL_CALL", "fsync"}},
            scoring.path(), 30);
        EXPECT_EQ(scored.exit_status, flushes ? 154 : 0) << "SCORER_NO_SYNC=" << no_sync << ": " << scored.error;
        EXPECT_EQ(scoring.read("TEMP"), flushes ? OLD_BOARD : NEW_BOARD) << no_sync;

        TempDirectory running;
        RunResult ran = testing_support::run_program(RUNNER, {"5", CHILD, "write", "ran", "yes"},
            {{"HOURVANE_REPORT", "run.rep"}, {"HOURVANE_NO_SYNC", no_sync}, {"HOURVANE_TEST_FAIL_CALL", "fsync"}},
            running.path(), 30);
        EXPECT_EQ(ran.exit_status, flushes ? 154 : 0) << "HOURVANE_NO_SYNC=" << no_sync << ": " << ran.error;
        EXPECT_EQ(running.read("ran"), "yes") << no_sync;
        if (!flushes) {
            EXPECT_EQ(running.read("run.rep").rfind("status:OK", 0), 0u) << running.read("run.rep");
        }
    }
}

TEST(SyscallFaults, ACallTheTableDoesNotHoldTestsNothingAndSaysSo)
{
    TempDirectory directory;
    RunResult result = testing_support::run_program(
        SCORER_TEST_PATH, {}, {{"HOURVANE_TEST_FAIL_CALL", "chown"}}, directory.path(), 30);
    EXPECT_EQ(result.exit_status, 125);
    EXPECT_EQ(result.error, "HOURVANE_TEST_FAIL_CALL: no call chown in the table\n");
}

}  // namespace
