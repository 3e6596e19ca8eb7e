// Test support for the runner's end-to-end tests: the built programs, the run log, processes.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace runner_testing {

inline const std::string RUNNER = RUNNER_PATH;
inline const std::string CHILD = CHILD_HELPER_PATH;

/// The numbers of the run log's lines; a line that is not digits and CR LF fails the test.
std::vector<long> run_log_lines(const testing_support::TempDirectory& directory, const std::string& name = "Hourvane.Txt");

/// True while a process with that id exists (a zombie counts).
inline bool process_exists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

/// The process id a helper wrote to name, 0 when there is none.
pid_t pid_from_file(const testing_support::TempDirectory& directory, const std::string& name);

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
