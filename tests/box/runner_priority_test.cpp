// End-to-end tests of the runner's hold on its core: the program gets no priority above its
// own, whatever the runner's limits let the runner ask for, and a program without a terminal
// to share is a session, one scheduling entity, of its own beside the runner and the keeper.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::RUNNER;
using testing_support::RunResult;
using testing_support::TempDirectory;

struct Way {
    const char* m_name;
    const char* m_box;         // HOURVANE_TEST_BOX, "" for the strongest box
    bool m_as_nobody = false;  // the runner itself runs as nobody, a judge who is not root
};
const Way WAYS[] = {
    {"box", ""},
    {"user box", "user"},
    {"no box", "none"},
    {"box of a runner that is not root", "", true},
};

// The words that run the runner as nobody; empty where that cannot be done here.
std::vector<std::string> as_nobody()
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr || access("/usr/bin/setpriv", X_OK) != 0)
        return {};
    std::vector<std::string> words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
        "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
    // A checkout in a folder only its owner may enter keeps the runner out of nobody's reach.
    RunResult reach = testing_support::run_program(words[0],
        {words[1], words[2], words[3], words[4], "/bin/sh", "-c", "test -x \"$0\" && test -x \"$1\"", RUNNER, CHILD},
        {}, "/");
    return reach.exit_status == 0 ? words : std::vector<std::string>{};
}

// Runs the tests' runner through the given words (a program and its first arguments), in a
// folder that nobody may write too, and returns what the helper wrote to name.
std::string run_through(
    const Way& way, std::vector<std::string> words, const std::vector<std::string>& helper, const std::string& name)
{
    TempDirectory directory;
    chmod(directory.path().c_str(), 01777);
    if (way.m_as_nobody) {
        std::vector<std::string> nobody = as_nobody();
        words.insert(words.end(), nobody.begin(), nobody.end());
    }
    words.insert(words.end(), {RUNNER, "1", CHILD});
    words.insert(words.end(), helper.begin(), helper.end());
    std::map<std::string, std::string> environment;
    if (*way.m_box != '\0')
        environment["HOURVANE_TEST_BOX"] = way.m_box;
    RunResult result = testing_support::run_program(
        words[0], std::vector<std::string>(words.begin() + 1, words.end()), environment, directory.path());
    EXPECT_EQ(result.exit_status, 0) << result.error;
    return directory.read(name);
}

const std::string REFUSED = std::to_string(EPERM) + " " + std::to_string(EACCES);

// A judge who is not root may be given an rtprio limit of 1, so that the runner and the keeper
// take the real-time policy: the program must not inherit it (it could take the same priority
// and hold the core against them), nor a nice limit that lets it go below their nice value.
TEST(RunnerPriority, TheProgramGetsNoPriorityAboveItsOwnWhereTheRunnerMay)
{
    const std::vector<std::string> limits = {"/usr/bin/prlimit", "--rtprio=1:1", "--nice=21:21", "--"};
    if (access(limits[0].c_str(), X_OK) != 0)
        GTEST_SKIP() << "no prlimit";
    // The same limits without the runner: the helper gets both, so the refusals below are the
    // runner's doing.
    TempDirectory control;
    RunResult granted = testing_support::run_program(
        limits[0], {limits[1], limits[2], limits[3], CHILD, "priority", "granted.txt"}, {}, control.path());
    if (granted.exit_status != 0 || control.read("granted.txt") != "0 0")
        GTEST_SKIP() << "the system lets no process here be given an rtprio and a nice limit (raising a hard limit "
                        "needs CAP_SYS_RESOURCE): "
                     << granted.error;
    for (const Way& way : WAYS) {
        SCOPED_TRACE(way.m_name);
        if (way.m_as_nobody && as_nobody().empty())
            continue;
        EXPECT_EQ(run_through(way, limits, {"priority", "priority.txt", "exit", "0"}, "priority.txt"), REFUSED)
            << "SCHED_FIFO 1, then nice -1";
    }
}

// The same without any such limit: refused as before.
TEST(RunnerPriority, TheProgramGetsNoPriorityAboveItsOwnByDefault)
{
    for (const Way& way : WAYS) {
        SCOPED_TRACE(way.m_name);
        if (way.m_as_nobody && as_nobody().empty())
            continue;
        EXPECT_EQ(
            run_through(way, {"/usr/bin/env"}, {"priority", "priority.txt", "exit", "0"}, "priority.txt"), REFUSED);
    }
}

// Without a controlling terminal (as hourvane-judge runs it), the program leads a session of its
// own: the kernel weighs that session's processes together as one entity (its autogroup), not
// each of thousands of threads as much as the runner or the keeper. (On a terminal it stays in
// the runner's session: runner_terminal_test.cpp.)
TEST(RunnerPriority, WithoutATerminalTheProgramIsASessionOfItsOwn)
{
    if (access("/usr/bin/setsid", X_OK) != 0)
        GTEST_SKIP() << "no setsid";
    for (const Way& way : WAYS) {
        SCOPED_TRACE(way.m_name);
        if (way.m_as_nobody && as_nobody().empty())
            continue;
        std::string found = run_through(way, {"/usr/bin/setsid", "--wait"}, {"session", "session.txt"}, "session.txt");
        std::vector<std::string> lines;
        for (size_t at = 0; at <= found.size();) {
            size_t end = found.find('\n', at);
            if (end == std::string::npos)
                end = found.size();
            lines.push_back(found.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_EQ(lines.size(), 3u) << found;
        EXPECT_EQ(lines[0], "leader");
        // Its parent is the keeper, or without a box the runner: either shares the runner's.
        if (lines[1] != "-" && lines[2] != "-") {
            EXPECT_NE(lines[1], lines[2]) << "the program's autogroup is not the runner's";
        }
    }
}

}  // namespace
