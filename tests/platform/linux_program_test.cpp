// Program execution on Linux, below the runner: the start failures' codes, the tail split into
// words, a termination asked for before the child could start, how the last child ended, and
// a long soak of runs from one process.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/linux_test_hooks.h"
#include "platform/linux/program/linux_program.h"
#include "platform/program.h"
#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::marked_processes;
using testing_support::TempDirectory;
using testing_support::WorkingDirectory;

// A run without limits, as the caller's user, in a box of the runner's defaults.
platform::ProgramRequest request_for(const std::string& path, const std::string& tail)
{
    return {
        path.c_str(), tail.data(), static_cast<uint8_t>(tail.size()), {}, {}, {65536, false, "", false, "", -1, ""}};
}

// The run alone, without the end of what the child left; its start error, 0 when it ran.
uint16_t execute(const std::string& path, const std::string& tail)
{
    platform::ProgramEnd end = platform::program_run(request_for(path, tail));
    return end.m_kind == platform::ProgramEndKind::not_started ? end.m_start_error : 0;
}

// A run as the runner makes it: the start, then the end of what the child left.
platform::ProgramEnd run(const std::string& path, const std::string& tail)
{
    platform::ProgramEnd end = platform::program_run(request_for(path, tail));
    platform::program_end_leftovers(end);
    return end;
}

int open_descriptors()
{
    int count = 0;
    if (DIR* descriptors = opendir("/proc/self/fd")) {
        while (readdir(descriptors) != nullptr)
            ++count;
        closedir(descriptors);
    }
    return count;
}

void terminate_on_alarm(int) { platform::program_terminate(1); }

TEST(LinuxProgram, FailedStartsGiveTheirCodes)
{
    TempDirectory directory;
    WorkingDirectory inside(directory.path());
    directory.write("text", "no program\n");
    chmod(directory.at("text").c_str(), 0755);
    directory.write("not-executable", "#!/bin/sh\n");
    EXPECT_EQ(execute(directory.at("missing"), ""), 2);
    EXPECT_EQ(execute(directory.at("missing/below"), ""), 3);
    EXPECT_EQ(execute(directory.at("not-executable"), ""), 5);
    EXPECT_EQ(execute(directory.path(), ""), 5);
    EXPECT_EQ(execute(directory.at("text"), ""), 11);
}

TEST(LinuxProgram, TailIsSplitAtBytesUpTo32)
{
    TempDirectory directory;
    WorkingDirectory inside(directory.path());
    std::string out = directory.at("out.txt");
    ASSERT_EQ(execute(CHILD, "args " + out + "  one\ttwo\x01three \x7f "), 0);
    std::string text = directory.read("out.txt");
    EXPECT_EQ(text.substr(0, text.find("env:")),
        "arg:" + CHILD + "\narg:args\narg:" + out + "\narg:one\narg:two\narg:three\narg:\x7f\n");
}

TEST(LinuxProgram, TerminationAskedBeforeTheStartStartsNoChild)
{
    linux_program_reset();
    TempDirectory directory;
    WorkingDirectory inside(directory.path());
    platform::program_terminate(1);
    EXPECT_EQ(execute(CHILD, "write " + directory.at("ran") + " yes"), 0);
    EXPECT_FALSE(directory.exists("ran"));
    // Only that one start: the next runs.
    EXPECT_EQ(execute(CHILD, "write " + directory.at("ran") + " yes"), 0);
    EXPECT_EQ(directory.read("ran"), "yes");
}

TEST(LinuxProgram, LastEndTellsHowTheChildEnded)
{
    TempDirectory directory;
    WorkingDirectory inside(directory.path());
    directory.write("signals-itself", "#!/bin/sh\nkill -USR1 $$\n");
    chmod(directory.at("signals-itself").c_str(), 0755);

    platform::ProgramEnd exited = run(CHILD, "exit 7");
    EXPECT_EQ(exited.m_kind, platform::ProgramEndKind::exited);
    EXPECT_EQ(exited.m_exit_code, 7);

    platform::ProgramEnd signalled = run(directory.at("signals-itself"), "");
    EXPECT_EQ(signalled.m_kind, platform::ProgramEndKind::signalled);
    EXPECT_EQ(signalled.m_signal, SIGUSR1);

    platform::ProgramEnd missing = run(directory.at("missing"), "");
    EXPECT_EQ(missing.m_kind, platform::ProgramEndKind::not_started);
    EXPECT_EQ(missing.m_start_error, 2);

    std::string too_long(300, 'x');
    platform::ProgramEnd long_path = run(too_long, "");
    EXPECT_EQ(long_path.m_kind, platform::ProgramEndKind::not_started);
    EXPECT_EQ(long_path.m_start_error, 3);

    // Terminated after 0.3 s, from a signal handler as the tick handler does it.
    linux_program_reset();
    struct sigaction on_alarm = {};
    on_alarm.sa_handler = terminate_on_alarm;
    sigemptyset(&on_alarm.sa_mask);
    struct sigaction before;
    sigaction(SIGALRM, &on_alarm, &before);
    itimerval once = {{0, 0}, {0, 300000}};
    setitimer(ITIMER_REAL, &once, nullptr);
    platform::ProgramEnd terminated = run(CHILD, "loop");
    sigaction(SIGALRM, &before, nullptr);
    EXPECT_EQ(terminated.m_kind, platform::ProgramEndKind::terminated);
    EXPECT_GE(terminated.m_wall_ms, 290u);
    EXPECT_LE(terminated.m_wall_ms, 2000u);
    EXPECT_GE(terminated.m_cpu_ms, 100u) << "the loop's own time";
    EXPECT_GT(terminated.m_peak_kib, 0u);
}

// The CPU time of what the child left running counts, though it ends only with the leftovers.
TEST(LinuxProgram, CpuTimeHoldsWhatTheChildLeftRunning)
{
    platform::ProgramEnd end = run(CHILD, "forkloop 1 sleep 400 exit 0");
    EXPECT_EQ(end.m_kind, platform::ProgramEndKind::exited);
    EXPECT_GE(end.m_wall_ms, 390u);
    EXPECT_LE(end.m_cpu_ms, 100u) << "the left process only waits";

    // A process left spinning while the child sleeps.
    TempDirectory directory;
    WorkingDirectory inside(directory.path());
    directory.write("spinner", "#!/bin/sh\n(while :; do :; done) &\nsleep 0.4\n");
    chmod(directory.at("spinner").c_str(), 0755);
    platform::ProgramEnd spun = run(directory.at("spinner"), "");
    EXPECT_EQ(spun.m_kind, platform::ProgramEndKind::exited);
    EXPECT_GE(spun.m_cpu_ms, 150u) << "the spinner's time";
}

// The CPU time this thread has used, in seconds: what a run costs the caller itself, which
// other work on the machine does not change as it changes the wall time.
double own_cpu_seconds()
{
    rusage usage = {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 1000 mixed runs from one process leave no process, zombie or descriptor behind, and the
// last runs cost the caller no more than the first.
TEST(LinuxProgram, SoakOfAThousandRunsLeavesNothingBehind)
{
    TempDirectory directory;
    WorkingDirectory inside(directory.path());
    std::string marker = runner_testing::unique_marker();
    const std::string tails[] = {
        "mark " + marker + " exit 3",
        "mark " + marker + " leave 3 exit 0",
        "mark " + marker + " daemon " + directory.at("daemon.pid") + " exit 0",
        "mark " + marker + " chain 5 exit 0",
        "mark " + marker + " bogus",
    };
    int descriptors_before = open_descriptors();
    std::vector<double> seconds;
    for (int at = 0; at < 1000; ++at) {
        double start = own_cpu_seconds();
        if (at % 7 == 6)
            run(directory.at("missing"), "");
        else
            run(CHILD, tails[at % 5]);
        seconds.push_back(own_cpu_seconds() - start);
    }
    // What the runner's exit does: the last run's keeper, ending by itself, is reaped.
    linux_program_release();
    EXPECT_EQ(open_descriptors(), descriptors_before);
    EXPECT_TRUE(marked_processes(marker).empty());
    siginfo_t info = {};
    EXPECT_NE(waitid(P_ALL, 0, &info, WEXITED | WNOHANG), 0) << "a child left, or a zombie";
    EXPECT_EQ(errno, ECHILD);
    std::vector<double> first(seconds.begin(), seconds.begin() + 100);
    std::vector<double> last(seconds.end() - 100, seconds.end());
    std::sort(first.begin(), first.end());
    std::sort(last.begin(), last.end());
    EXPECT_LE(last[50], 2 * first[50] + 0.002) << "median CPU of the first 100 runs " << first[50] << " s";
    runner_testing::kill_marked(marker);
}

}  // namespace
