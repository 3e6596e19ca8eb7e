// Two programs joined by two pipes, waited for together, and the outcome of their ends.
#include "judge/job_helpers/interactive_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace job_helpers {
namespace {

    long now_ms()
    {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
    }

    void close_all(std::initializer_list<int> files)
    {
        for (int file : files) {
            if (file >= 0)
                close(file);
        }
    }

    bool failed(RunEnd end) { return end != RunEnd::Ok; }

    std::string failure_word(RunEnd end)
    {
        switch (end) {
        case RunEnd::TimeLimit: return "TLE";
        case RunEnd::MemoryLimit: return "MLE";
        case RunEnd::OutputLimit: return "OLE";
        case RunEnd::NotStarted: return "JE";
        default: return "RTE";
        }
    }

}  // namespace

RunEnd run_end_of(const std::string& status, const std::string& exit_signal, bool oom_killed)
{
    if (status == "OK")
        return RunEnd::Ok;
    if (status == "TO")
        return RunEnd::TimeLimit;
    if (status == "XX")
        return RunEnd::NotStarted;
    if (oom_killed)
        return RunEnd::MemoryLimit;
    if (status == "SG" && exit_signal == std::to_string(SIGXFSZ))
        return RunEnd::OutputLimit;
    if (status == "SG" && exit_signal == std::to_string(SIGPIPE))
        return RunEnd::BrokenPipe;
    return RunEnd::Crashed;
}

std::string interactive_outcome(RunEnd program, ValidatorEnd::Kind validator, bool program_first)
{
    // Only the validator reads the program's output: a program ended by a write to it wrote
    // after the validator had stopped reading, and the validator's word stands.
    if (program == RunEnd::BrokenPipe)
        program = RunEnd::Ok;
    if (failed(program) && (program_first || validator == ValidatorEnd::Kind::Accepted))
        return failure_word(program);
    switch (validator) {
    case ValidatorEnd::Kind::Rejected: return "WA";
    case ValidatorEnd::Kind::Accepted: return "AC";
    default: return "JE";
    }
}

bool run_interactive(const ChildRun& runner, const ValidatorRequest& request, InteractiveEnd& end, std::string& why)
{
    ChildRun validator = validator_child(request, why);
    if (validator.words.empty())
        return false;
    // to_program: what the validator writes, the program reads; from_program the other way.
    int to_program[2] = {-1, -1};
    int from_program[2] = {-1, -1};
    if (pipe2(to_program, O_CLOEXEC) != 0 || pipe2(from_program, O_CLOEXEC) != 0) {
        why = std::string("cannot make the pipes of an interactive run: ") + std::strerror(errno);
        close_all({to_program[0], to_program[1], from_program[0], from_program[1]});
        return false;
    }
    validator.input_descriptor = from_program[0];
    validator.output = to_program[1];
    pid_t validator_pid = start_child(validator, false, why);
    if (validator_pid < 0) {
        close_all({to_program[0], to_program[1], from_program[0], from_program[1]});
        return false;
    }
    ChildRun program = runner;
    program.input_descriptor = to_program[0];
    program.output = from_program[1];
    const long started = now_ms();
    pid_t runner_pid = start_child(program, true, why);
    // Only the two programs hold the pipes now: each sees the other's end as the end of its
    // input, or as a write that fails.
    close_all({to_program[0], to_program[1], from_program[0], from_program[1]});
    if (runner_pid < 0) {
        kill(-validator_pid, SIGKILL);
        (void)wait_child(validator_pid);
        return false;
    }
    // The validator may take the program's whole time and then its own.
    const long validator_deadline = started + request.limits.wall_ms;
    int runner_handle = pidfd_open(runner_pid, 0);
    int validator_handle = pidfd_open(validator_pid, 0);
    bool runner_ended = runner_handle < 0;
    bool validator_ended = validator_handle < 0;
    // Without a handle to watch, the runner is waited for first: its program counts as first.
    end.program_first = runner_ended;
    bool timed_out = false;
    while (!runner_ended || !validator_ended) {
        struct pollfd ends[2]
            = {{runner_ended ? -1 : runner_handle, POLLIN, 0}, {validator_ended ? -1 : validator_handle, POLLIN, 0}};
        int timeout = -1;
        if (!validator_ended) {
            long left = validator_deadline - now_ms();
            if (left <= 0 && !timed_out) {
                timed_out = true;
                kill(-validator_pid, SIGKILL);
                kill(validator_pid, SIGKILL);
            }
            timeout = left <= 0 ? 1000 : static_cast<int>(left > 1000000 ? 1000000 : left);
        }
        int ready = poll(ends, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (stop_asked()) {
            kill(-validator_pid, SIGKILL);
            break;
        }
        bool runner_now = (ends[0].revents & POLLIN) != 0;
        bool validator_now = (ends[1].revents & POLLIN) != 0;
        // Ended together: the program's end is taken as what ended the validator.
        if (runner_now && !validator_ended)
            end.program_first = true;
        runner_ended = runner_ended || runner_now;
        validator_ended = validator_ended || validator_now;
    }
    close_all({runner_handle, validator_handle});
    end.runner_status = wait_child(runner_pid);
    int validator_status = wait_child(validator_pid);
    // What it started ends with it.
    kill(-validator_pid, SIGKILL);
    end.validator = validator_end(request, validator_status, timed_out);
    return true;
}

}  // namespace job_helpers
