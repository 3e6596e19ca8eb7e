// One output validator's run: its folder laid out, its limits, its end and its feedback.
#include "judge/job_helpers/validator_call.h"

#include "judge/job_helpers/test_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace job_helpers {
namespace {

    constexpr int ACCEPTS = 42;
    constexpr int REJECTS = 43;
    constexpr std::size_t MESSAGE_BYTES = 4096;

    long now_ms()
    {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
    }

    // The first BYTES bytes of a file of the feedback folder (never through a link); false
    // when there is no such file.
    bool feedback_file(const std::string& path, std::size_t bytes, std::string& text)
    {
        int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (file < 0)
            return false;
        struct stat status {};
        if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(file);
            return false;
        }
        text.clear();
        char buffer[4096];
        while (text.size() < bytes) {
            ssize_t count = read(file, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        close(file);
        if (text.size() > bytes)
            text.resize(bytes);
        return true;
    }

    std::string seconds_text(long ms)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", ms / 1000.0);
        return text;
    }

    std::string trimmed(std::string text)
    {
        const char* blanks = " \t\r\n\v\f";
        std::size_t first = text.find_first_not_of(blanks);
        if (first == std::string::npos)
            return "";
        return text.substr(first, text.find_last_not_of(blanks) - first + 1);
    }

}  // namespace

std::vector<std::string> validator_words(const ValidatorRequest& request)
{
    std::vector<std::string> words = request.program;
    words.push_back(request.input);
    words.push_back(request.answer);
    words.push_back(request.folder + "/feedback/");
    words.insert(words.end(), request.flags.begin(), request.flags.end());
    return words;
}

ChildRun validator_child(const ValidatorRequest& request, std::string& why)
{
    ChildRun run;
    if (!remove_path(request.folder, why))
        return run;
    if (mkdir(request.folder.c_str(), 0700) != 0 || mkdir((request.folder + "/feedback").c_str(), 0700) != 0) {
        why = "cannot make the validator's folder " + request.folder + ": " + std::strerror(errno);
        return run;
    }
    run.words = validator_words(request);
    run.folder = request.folder;
    run.error_file = request.folder + "/words";
    // Its own process group, which ends whole at its time limit.
    run.new_session = true;
    run.ignore_pipe_signal = true;
    const rlim_t kib = 1024;
    const rlim_t cpu = static_cast<rlim_t>(request.limits.cpu_seconds);
    const rlim_t memory = static_cast<rlim_t>(request.limits.memory_kib) * kib;
    const rlim_t output = static_cast<rlim_t>(request.limits.output_kib) * kib;
    // SIGXCPU at the limit, which names it; SIGKILL a second later for one that ignores it.
    run.limits = {{RLIMIT_CPU, cpu, cpu + 1}, {RLIMIT_FSIZE, output, output}, {RLIMIT_CORE, 0, 0}};
    if (memory > 0)
        run.limits.push_back({RLIMIT_AS, memory, memory});
    return run;
}

int wait_validator(pid_t pid, long wall_ms, bool& timed_out)
{
    timed_out = false;
    int handle = pidfd_open(pid, 0);
    const long deadline = now_ms() + wall_ms;
    while (handle >= 0) {
        struct pollfd ended {
            handle, POLLIN, 0
        };
        long left = deadline - now_ms();
        if (left <= 0) {
            timed_out = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        int ready = poll(&ended, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
        if (ready > 0 || (ready < 0 && errno != EINTR) || stop_asked())
            break;
    }
    if (handle >= 0)
        close(handle);
    if (stop_asked())
        kill(-pid, SIGKILL);
    int status = wait_child(pid);
    // What it started ends with it.
    kill(-pid, SIGKILL);
    return status;
}

ValidatorEnd validator_end(const ValidatorRequest& request, int status, bool timed_out)
{
    ValidatorEnd end;
    end.status = status;
    const std::string feedback = request.folder + "/feedback/";
    (void)feedback_file(feedback + "judgemessage.txt", MESSAGE_BYTES, end.judge_message);
    std::string score;
    if (feedback_file(feedback + "score.txt", 256, score)) {
        end.has_score = true;
        end.score = trimmed(score);
    }
    if (timed_out) {
        end.why = "ran past its " + seconds_text(request.limits.wall_ms) + " s";
    } else if (status == ACCEPTS) {
        end.kind = ValidatorEnd::Kind::Accepted;
    } else if (status == REJECTS) {
        end.kind = ValidatorEnd::Kind::Rejected;
    } else if (status > 128) {
        int signal = status - 128;
        end.why = signal == SIGXCPU ? "ran past its " + std::to_string(request.limits.cpu_seconds) + " s of CPU time"
            : signal == SIGXFSZ ? "wrote past its output limit of " + std::to_string(request.limits.output_kib) + " KiB"
                                : "was ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    } else {
        end.why = "exited with status " + std::to_string(status) + ", neither 42 nor 43";
    }
    return end;
}

bool call_validator(const ValidatorRequest& request, const std::string& output, ValidatorEnd& end, std::string& why)
{
    ChildRun run = validator_child(request, why);
    if (run.words.empty())
        return false;
    run.input = output;
    pid_t pid = start_child(run, false, why);
    if (pid < 0)
        return false;
    bool timed_out = false;
    int status = wait_validator(pid, request.limits.wall_ms, timed_out);
    end = validator_end(request, status, timed_out);
    return true;
}

}  // namespace job_helpers
