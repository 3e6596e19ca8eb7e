// Test support for the runner's end-to-end tests: the built programs, the run log, processes.
#pragma once

#include <signal.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace runner_testing {

inline const std::string RUNNER = RUNNER_PATH;
inline const std::string CHILD = CHILD_HELPER_PATH;

/// Runs the built runner (the tests' build) in directory with exactly the environment given.
///
/// With HOURVANE_TEST_SLOT set in the tests' environment, this and run_runner_as_itself() run
/// each run that is not beside another as a run of one job slot, as hourvane-judge's are: the
/// environment gains the slot's network namespace (HOURVANE_NETWORK_FD, made once for the test's
/// process where the system allows) and its group's name (HOURVANE_GROUP_NAME), unless it names
/// its own. The slot's group is removed when the test's process ends.
testing_support::RunResult run_runner(const testing_support::TempDirectory& directory,
    const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {});

/// The numbers of the run log's lines; a line that is not digits and CR LF fails the test.
std::vector<long> run_log_lines(
    const testing_support::TempDirectory& directory, const std::string& name = "Hourvane.Txt");

/// True while a process with that id exists (a zombie counts).
inline bool process_exists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

/// The process id a helper wrote to name, 0 when there is none.
pid_t pid_from_file(const testing_support::TempDirectory& directory, const std::string& name);

/// A token no other process's command line holds, for the processes of one run to carry.
std::string unique_marker();

/// The ids of the processes whose command line holds the marker (zombies included).
std::vector<pid_t> marked_processes(const std::string& marker);

/// Kills what a failed test left running with the marker, so that the next one starts clean.
void kill_marked(const std::string& marker);

/// The word in an argument list that stands for the runner's own process id.
inline const std::string RUNNER_PID = "{runner-pid}";

/// Runs the built runner in directory like testing_support::run_program() (exactly the
/// environment given, standard input empty, standard output and error captured), with
/// RUNNER_PID in the arguments replaced by the runner's process id. meanwhile, if given, is
/// called with the runner's id once it has started.
testing_support::RunResult run_runner_as_itself(const std::string& directory, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment = {}, const std::function<void(pid_t)>& meanwhile = nullptr);

/// Seconds of wall time that call took.
template <typename Call>
double wall_seconds(Call call);

}  // namespace runner_testing

#include <chrono>

template <typename Call>
double runner_testing::wall_seconds(Call call)
{
    auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
