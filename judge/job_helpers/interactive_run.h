// An interactive test: the program's standard output joined to the validator's standard input
// and the validator's standard output to the program's standard input, both ending cleanly when
// either ends. The program runs under the runner in its box as every run; the validator outside
// it, under limits of its own. The outcome weighs who ended first.
#pragma once

#include "judge/job_helpers/child_run.h"
#include "judge/job_helpers/validator_call.h"

#include <string>

namespace job_helpers {

/// How the program's run ended, as its run report tells it.
enum class RunEnd { Ok, TimeLimit, MemoryLimit, OutputLimit, BrokenPipe, Crashed, NotStarted };

/// The run's end from its run report's status, signal and oom-killed keys.
RunEnd run_end_of(const std::string& status, const std::string& exit_signal, bool oom_killed);

/// A test's outcome in the judges' words (AC, WA, TLE, MLE, OLE, RTE, JE) from the program's
/// end, the validator's, and whether the program ended first: a program that failed before the
/// validator ended gets its failure, whatever the validator said after; a validator that
/// rejects gives WA otherwise; one that accepts gives AC only when the program ended cleanly;
/// a validator that failed is a judge error unless the program had failed first. A program
/// ended by a broken pipe (SIGPIPE) wrote after the validator, the one reader of its output,
/// had ended: the validator's word stands (what it wrote after is no part of the answer).
std::string interactive_outcome(RunEnd program, ValidatorEnd::Kind validator, bool program_first);

struct InteractiveEnd {
    /// The runner's status as wait_child tells it; -1 when it could not be started.
    int runner_status = -1;
    ValidatorEnd validator;
    /// The runner ended while the validator still ran. The validator sees the end of its input
    /// only then, so a validator that ended before has ended by its own word.
    bool program_first = false;
};

/// Runs RUNNER (the runner's words, its report and standard error already set) and the
/// validator of REQUEST together, joined; false with WHY when either could not be started
/// (whatever started is ended and waited for).
bool run_interactive(const ChildRun& runner, const ValidatorRequest& request, InteractiveEnd& end, std::string& why);

}  // namespace job_helpers
