// A package's own output validator run in the box, as the programs are: through the runner,
// under its CPU, wall, memory and output limits, as the programs' user, in a working folder of
// its own that holds copies of all it is given (its build, the test's input and answer, its
// feedback folder), so that a broken or hostile validator reaches none of the judge's files:
// the contest, the results, the work folders, the program's run folder.
#pragma once

#include "judge/job_helpers/validator_call.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace job_helpers {

struct ValidatorBox {
    std::string runner;
    /// The validator's working folder, made anew for every test, outside every hidden folder.
    std::string folder;
    /// The folder of the validator's build, copied into FOLDER/validator; words of the
    /// validator that start with it are named from the copy.
    std::string built;
    /// The runner's report of the run, where the validator cannot reach it (in the folder of
    /// its words, made anew).
    std::string report;
    /// The runner's box settings (HOURVANE_USER, HOURVANE_HIDE, HOURVANE_REQUIRE_BOX, ...).
    std::vector<std::pair<std::string, std::string>> variables;
    /// The group of the programs' user, who is given the working folder; none: the judge's.
    std::optional<gid_t> group;
};

/// Runs the validator of REQUEST (its limits, its flags; REQUEST.folder gets its words) in BOX
/// on the output file OUTPUT, and reads its end, its feedback read from BOX.folder/feedback/;
/// false with WHY when it could not be laid out or the runner failed.
bool call_boxed_validator(const ValidatorRequest& request, const ValidatorBox& box, const std::string& output,
    ValidatorEnd& end, std::string& why);

}  // namespace job_helpers
