// The output validator of a problem package, called as the format has it: VALIDATOR INPUT
// ANSWER FEEDBACK_DIR/ [FLAG...] < OUTPUT; exit 42 accepts, 43 rejects, anything else (a
// signal, its own time or memory limit among them) is a failure of the validator, a judge
// error for that test. Its feedback folder's judgemessage.txt and score.txt are read back.
#pragma once

#include "judge/job_helpers/child_run.h"

#include <string>
#include <vector>

namespace job_helpers {

/// The limits a validator runs under: its own, never the program's.
struct ValidatorLimits {
    /// CPU seconds (RLIMIT_CPU), and the wall time it may take at most, in milliseconds.
    int cpu_seconds = 60;
    long wall_ms = 120000;
    /// Its address space (RLIMIT_AS; 0: none, for the toolkit's own default validator, whose
    /// sanitized build reserves more address space than any limit) and the largest file it
    /// may write (RLIMIT_FSIZE), KiB.
    long memory_kib = 2048L * 1024;
    long output_kib = 8L * 1024;
};

struct ValidatorRequest {
    /// The validator's words: a built program, or an interpreter and its script.
    std::vector<std::string> program;
    std::string input;
    std::string answer;
    std::vector<std::string> flags;
    /// A folder of the validator's own, its working folder, made anew: FOLDER/feedback/ is
    /// its feedback folder, FOLDER/words what it wrote on its standard output and error.
    std::string folder;
    ValidatorLimits limits;
};

struct ValidatorEnd {
    enum class Kind { Accepted, Rejected, Failed };
    Kind kind = Kind::Failed;
    /// Its status as a shell tells it.
    int status = 0;
    /// Why it failed: "exited with status 1", "was ended by signal 11", "ran past its 60 s".
    std::string why;
    /// judgemessage.txt (its first 4 KiB), and score.txt's text where it wrote one.
    std::string judge_message;
    bool has_score = false;
    std::string score;
};

/// The validator's words on its command line after the program: INPUT ANSWER FOLDER/feedback/ FLAGS.
std::vector<std::string> validator_words(const ValidatorRequest& request);

/// The child run of the validator with its limits, its folder and its standard files (its
/// output and error into FOLDER/words); standard input is the caller's to give.
ChildRun validator_child(const ValidatorRequest& request, std::string& why);

/// Waits for the validator PID, ending its whole process group once it has run for
/// WALL_MS: its end as wait_child tells it; TIMED_OUT says it was ended so.
int wait_validator(pid_t pid, long wall_ms, bool& timed_out);

/// The validator's end from its status and its feedback folder.
ValidatorEnd validator_end(const ValidatorRequest& request, int status, bool timed_out);

/// Prepares the folder, runs the validator on the output file OUTPUT and reads its end;
/// false with WHY when it could not be started at all.
bool call_validator(const ValidatorRequest& request, const std::string& output, ValidatorEnd& end, std::string& why);

}  // namespace job_helpers
