// Two programs joined by two pipes, waited for together, and the outcome of their ends.
#include "judge/job_helpers/interactive_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>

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

    // No process holds the pipe's write end any more.
    bool all_writers_gone(int read_end)
    {
        struct pollfd pipe_end = {read_end, 0, 0};
        return poll(&pipe_end, 1, 0) == 1 && (pipe_end.revents & POLLHUP) != 0;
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
    close_all({to_program[1], from_program[0]});
    // Until the runner has ended, this process holds an end of each pipe: the validator learns
    // of the program's end only from it, as the end of its input once the runner (and its box)
    // has ended, so that the order of the two ends never rests on the scheduler; and what the
    // validator writes after the program's end is read and dropped here, never a failed write
    // of its own. The program sees the validator's end at once: the end of its input, or a
    // write that fails.
    int program_output = from_program[1];
    int program_input = to_program[0];
    if (runner_pid < 0) {
        close_all({program_output, program_input});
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
    if (runner_ended)
        close_all({std::exchange(program_output, -1)});
    bool timed_out = false;
    while (!runner_ended || !validator_ended) {
        struct pollfd ends[3]
            = {{runner_ended ? -1 : runner_handle, POLLIN, 0}, {validator_ended ? -1 : validator_handle, POLLIN, 0},
                {runner_ended && !validator_ended ? program_input : -1, POLLIN, 0}};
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
        int ready = poll(ends, 3, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (stop_asked()) {
            kill(-validator_pid, SIGKILL);
            break;
        }
        bool runner_now = (ends[0].revents & POLLIN) != 0;
        bool validator_now = (ends[1].revents & POLLIN) != 0;
        // The validator cannot have seen the program's end yet: one that ended, or closed its
        // output (as its end does before its end is seen), by the time the runner's end was
        // seen ended by its own word, first; one still running is told now.
        if (runner_now && !validator_ended) {
            end.program_first = !validator_now && !all_writers_gone(program_input);
            close_all({std::exchange(program_output, -1)});
        }
        if (ends[2].revents & POLLIN) {
            // Nothing else reads the program's input now, and the pipe holds this much.
            char dropped[4096];
            int held = 0;
            if (ioctl(program_input, FIONREAD, &held) == 0 && held > 0)
                (void)!read(program_input, dropped, std::min(sizeof dropped, static_cast<std::size_t>(held)));
        }
        if (ends[2].revents & (POLLHUP | POLLERR | POLLNVAL))
            close_all({std::exchange(program_input, -1)});
        runner_ended = runner_ended || runner_now;
        validator_ended = validator_ended || validator_now;
    }
    close_all({runner_handle, validator_handle, program_output, program_input});
    end.runner_status = wait_child(runner_pid);
    int validator_status = wait_child(validator_pid);
    // What it started ends with it.
    kill(-validator_pid, SIGKILL);
    end.validator = validator_end(request, validator_status, timed_out);
    return true;
}

}  // namespace job_helpers
