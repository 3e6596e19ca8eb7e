// Test support for the runner's end-to-end tests.
#include "tests/support/runner_test_support.h"

#include "judge/job_helpers/slot_pieces.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace runner_testing {

std::vector<long> run_log_lines(const testing_support::TempDirectory& directory, const std::string& name)
{
    std::string bytes = directory.read(name);
    std::vector<long> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "run log line without CR LF: " << bytes.substr(at);
            break;
        }
        std::string line = bytes.substr(at, end - at);
        if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos
            || (line.size() > 1 && line[0] == '0'))
            ADD_FAILURE() << "run log line is not a plain decimal number: '" << line << "'";
        lines.push_back(std::atol(line.c_str()));
        at = end + 2;
    }
    return lines;
}

pid_t pid_from_file(const testing_support::TempDirectory& directory, const std::string& name)
{
    std::string text = directory.read(name);
    return text.empty() ? 0 : static_cast<pid_t>(std::atol(text.c_str()));
}

std::string unique_marker()
{
    static std::atomic<int> count{0};
    return "hourvane-test-" + std::to_string(getpid()) + "-" + std::to_string(count++) + "-"
        + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::vector<pid_t> marked_processes(const std::string& marker)
{
    std::vector<pid_t> found;
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return found;
    while (dirent* entry = readdir(processes)) {
        pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        if (bytes.str().find(marker) != std::string::npos)
            found.push_back(pid);
    }
    closedir(processes);
    return found;
}

void kill_marked(const std::string& marker)
{
    for (pid_t pid : marked_processes(marker))
        kill(pid, SIGKILL);
}

namespace {

    struct Slot {
        int m_network = -1;
        std::string m_group;
        // A run is under way: one beside it is a run of no slot.
        bool m_busy = false;
    };

    Slot& the_slot()
    {
        static Slot slot = [] {
            Slot made;
            int network = job_helpers::make_slot_network();
            // Handed down through the shell to the runner: no close-on-exec mark.
            if (network >= 0)
                made.m_network = fcntl(network, F_DUPFD, 10);
            if (network >= 0)
                close(network);
            made.m_group = job_helpers::slot_group_name();
            std::atexit([] { job_helpers::remove_slot_group(job_helpers::slot_group_name()); });
            return made;
        }();
        return slot;
    }

    // Marks the slot busy for one run, and free again at its end.
    struct SlotRun {
        bool m_held;
        explicit SlotRun(bool wanted)
            : m_held(wanted && !the_slot().m_busy)
        {
            if (m_held)
                the_slot().m_busy = true;
        }
        ~SlotRun()
        {
            if (m_held)
                the_slot().m_busy = false;
        }
        SlotRun(const SlotRun&) = delete;
        SlotRun& operator=(const SlotRun&) = delete;
    };

    bool slot_wanted()
    {
        const char* wanted = std::getenv("HOURVANE_TEST_SLOT");
        return wanted != nullptr && *wanted != '\0';
    }

    std::map<std::string, std::string> settings_of(
        const SlotRun& run, const std::map<std::string, std::string>& environment)
    {
        std::map<std::string, std::string> settings;
        if (!run.m_held)
            return settings;
        if (the_slot().m_network >= 0 && environment.count("HOURVANE_NETWORK_FD") == 0)
            settings["HOURVANE_NETWORK_FD"] = std::to_string(the_slot().m_network);
        if (environment.count("HOURVANE_GROUP_NAME") == 0)
            settings["HOURVANE_GROUP_NAME"] = the_slot().m_group;
        return settings;
    }

}  // namespace

testing_support::RunResult run_runner(const testing_support::TempDirectory& directory,
    const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
{
    SlotRun slot(slot_wanted());
    std::map<std::string, std::string> all = environment;
    all.merge(settings_of(slot, environment));
    return testing_support::run_program(RUNNER, arguments, all, directory.path());
}

testing_support::RunResult run_runner_as_itself(const std::string& directory, const std::vector<std::string>& arguments,
    const std::vector<std::string>& given, const std::function<void(pid_t)>& meanwhile)
{
    SlotRun slot(slot_wanted());
    std::map<std::string, std::string> named;
    for (const std::string& entry : given)
        named[entry.substr(0, entry.find('='))] = "";
    std::vector<std::string> environment = given;
    for (const auto& [name, value] : settings_of(slot, named))
        environment.push_back(name + "=" + value);
    // The shell runs the runner in its own process, so $$ is the runner's id.
    std::string script = "exec \"$0\"";
    for (const std::string& argument : arguments)
        script += argument == RUNNER_PID ? " $$" : " '" + argument + "'";
    int output = testing_support::anonymous_file();
    int error = testing_support::anonymous_file();
    pid_t runner
        = testing_support::start_program("/bin/sh", {"-c", script, RUNNER}, environment, directory, output, error);
    if (meanwhile)
        meanwhile(runner);
    int status = 0;
    while (waitpid(runner, &status, 0) < 0) {}
    testing_support::RunResult result;
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.output = testing_support::read_all(output);
    result.error = testing_support::read_all(error);
    return result;
}

}  // namespace runner_testing
