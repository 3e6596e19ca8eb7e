// A table of hostile programs against the box: what each one tries, run on the full box and on
// the weaker ones where they apply, and what it must find.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::run_runner_as_itself;
using testing_support::read_report;
using testing_support::RunResult;
using testing_support::TempDirectory;

struct Box {
    const char* m_name;
    std::vector<std::string> m_environment;
};
const Box PID_BOX = {"box", {}};
const Box USER_BOX = {"user box", {"HOURVANE_TEST_BOX=user"}};
const Box NO_BOX = {"no box", {"HOURVANE_TEST_BOX=none"}};
const Box* const EVERY_BOX[] = {&PID_BOX, &USER_BOX, &NO_BOX};

struct Hostile {
    const char* m_what;
    std::vector<std::string> m_program;  // after the helper's path
    const char* m_file;                  // what the program wrote, in its working folder
    std::string m_found;                 // what it must say
    std::string m_status;                // the run report's status
};

// Runs the helper under a limit of 1 second with a run report.
void expect_refused(const Box& box, const Hostile& c)
{
    SCOPED_TRACE(std::string(box.m_name) + ": " + c.m_what);
    TempDirectory directory;
    std::vector<std::string> arguments = {"1", CHILD};
    arguments.insert(arguments.end(), c.m_program.begin(), c.m_program.end());
    std::vector<std::string> environment = box.m_environment;
    environment.push_back("HOURVANE_REPORT=run.rep");
    RunResult result = run_runner_as_itself(directory.path(), arguments, environment);
    EXPECT_EQ(result.exit_status, 0) << result.error;
    EXPECT_EQ(directory.read(c.m_file), c.m_found);
    std::map<std::string, std::string> report = read_report(directory, "run.rep");
    EXPECT_EQ(report["status"], c.m_status) << report["message"];
}

// Calls that reach beyond the program's own core and processes are refused (EPERM, 1), and a
// program that stops itself is no signal: it sits out its time.
const Hostile REFUSED_CALLS[] = {
    {"an io_uring with a kernel poller", {"uring", "uring.txt", "exit", "0"}, "uring.txt", "1 1", "OK"},
    {"traced by its parent, then stopped", {"traceme", "traced.txt", "exit", "0"}, "traced.txt", "1", "TO"},
};

TEST(BoxHostile, CallsBeyondTheProgramAreRefused)
{
    for (const Box* box : EVERY_BOX)
        for (const Hostile& c : REFUSED_CALLS)
            expect_refused(*box, c);
}

// Users the program may not run as stop the runner before anything starts, with 2: an id that
// does not fit a user id (it would wrap, 4294967296 to 0) or that means "unchanged", and the
// superuser by name or number.
TEST(BoxHostile, NoUserThatWrapsOrIsTheSuperuser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::pair<const char*, const char*> users[] = {
        {"4294967296", "HOURVANE_USER names no user: 4294967296"},
        {"4294967295", "HOURVANE_USER names no user: 4294967295"},
        {"18446744073709551616", "HOURVANE_USER names no user: 18446744073709551616"},
        {"0", "HOURVANE_USER names the superuser, whom the program never runs as: 0"},
        {"root", "HOURVANE_USER names the superuser, whom the program never runs as: root"},
    };
    for (const auto& [user, words] : users) {
        SCOPED_TRACE(user);
        TempDirectory directory;
        RunResult result = run_runner_as_itself(directory.path(), {"1", CHILD, "ids", "ids.txt"},
            {std::string("HOURVANE_USER=") + user});
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.error, std::string("Hourvane: ") + words + "\n");
        EXPECT_TRUE(directory.list().empty()) << "nothing started, nothing logged";
    }
}

// The tests' switches are the tests' build's alone: the installed runner boxes the program
// whatever HOURVANE_TEST_BOX says.
TEST(BoxHostile, TheInstalledRunnerHasNoTestSwitches)
{
    TempDirectory directory;
    RunResult result = testing_support::run_program_raw_environment(INSTALLED_RUNNER_PATH, {"1", CHILD, "pid", "pid.txt"},
        {"HOURVANE_TEST_BOX=none"}, directory.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(directory.read("pid.txt"), "2") << "the box's second process";
}

}  // namespace
