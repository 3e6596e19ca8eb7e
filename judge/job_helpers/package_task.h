// A problem package's task as the job tasks file carries it: the package- keys of its block
// (hourvane_judge/package_tasks.py writes them): each test's input, answer and validator flags,
// the validator's words and limits, and whether the task is interactive. Its files are named
// from the folders the job finds them in, which differ from machine to machine.
#pragma once

#include "judge/job_helpers/job_tasks.h"
#include "judge/job_helpers/validator_call.h"

#include <string>
#include <vector>

namespace job_helpers {

struct PackageTask {
    /// The package's folder; empty: the task is none of a package.
    std::string folder;
    std::vector<std::string> inputs;
    std::vector<std::string> answers;
    std::vector<std::vector<std::string>> flags;
    std::vector<std::string> validator;
    ValidatorLimits limits;
    bool interactive = false;
    /// The program's output limit in KiB where the package gives one (HOURVANE_OUTPUT).
    std::string output_kib;
};

/// The folders a package's paths are named from: a path or validator word that starts with
/// {contest}, {validators} or {checkers} (and a slash, or nothing more) starts there.
struct PackagePlaces {
    std::string contest;
    std::string validators;
    std::string checkers;
};

/// PATH with its place put in front (a path that starts with none stays as it is).
std::string placed_path(const std::string& path, const PackagePlaces& places);

/// The package keys of TASK's settings, their paths placed; false with WHY when a package task
/// lacks its validator or a test's files, or a limit is no whole number.
bool package_task_of(const TaskToJudge& task, const PackagePlaces& places, PackageTask& package, std::string& why);

}  // namespace job_helpers
