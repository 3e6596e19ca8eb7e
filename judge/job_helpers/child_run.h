// Starting the programs of a judging job (the runner, the scorer, a checker) straight from
// the job's helper, with no shell between, and waiting for them; a signal that ends the job
// ends the run it waits for.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace job_helpers {

/// One program to start: its words (the first found on PATH unless it holds a /), the
/// variables set for it on top of this process's environment (or in place of it), and its
/// standard files.
struct ChildRun {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> variables;
    /// Opened for reading as standard input, unless input_descriptor is 0 or more.
    std::string input = "/dev/null";
    int input_descriptor = -1;
    /// Standard output: this descriptor when 0 or more, else /dev/null.
    int output = -1;
    /// Standard error: created or emptied (never through a link) when not empty; else the
    /// descriptor error, else /dev/null.
    std::string error_file;
    int error = -1;
    /// A descriptor of the job's that the program gets as its descriptor 3; -1: none. Every
    /// other descriptor beyond its standard files is closed.
    int passed = -1;
    /// The folder it starts in; empty: this process's own.
    std::string folder;
    /// In a session of its own (no controlling terminal to draw on).
    bool new_session = false;
    /// Interrupts from the terminal (SIGINT, SIGQUIT) ignored, as by a program started in the
    /// background of a shell: the job ends it itself.
    bool ignore_interrupts = false;
    /// SIGPIPE ignored: a write to a pipe whose reader has ended fails (EPIPE) instead.
    bool ignore_pipe_signal = false;
    /// Resource limits set before it starts, soft and hard: (RLIMIT_AS, bytes)...
    struct Limit {
        int resource;
        rlim_t soft;
        rlim_t hard;
    };
    std::vector<Limit> limits;
    /// The variables alone, none of this process's environment: an environment of the job's
    /// naming, for a contestant's program.
    bool named_environment = false;
};

/// Installs the handlers of SIGINT, SIGTERM and SIGHUP: each asks the job to stop, and ends
/// (SIGTERM) the run started with ends_with_job, if one is running.
void handle_stop_signals();

/// True once one of those signals came.
bool stop_asked();

/// Starts RUN; its process id, or -1 with the reason in WHY. With ENDS_WITH_JOB, a stop signal
/// that comes while it runs ends it.
pid_t start_child(const ChildRun& run, bool ends_with_job, std::string& why);

/// Waits for the child PID; its status as a shell tells it (the exit code, or 128 and the
/// signal that ended it).
int wait_child(pid_t pid);

/// Starts RUN, waits for it and returns its status as wait_child; -1 with the reason in WHY
/// when it could not be started at all.
int run_child(const ChildRun& run, bool ends_with_job, std::string& why);

}  // namespace job_helpers
