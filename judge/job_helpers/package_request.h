// What hourvane-judge-package-test is asked: one program judged on a package's tests, in a
// keyed file of KEY VALUE lines (the value is everything after the first space; blank lines
// and # lines skipped; a key that repeats gives its values in order). The lines after a
// "test NAME" line, up to the next one, are that test's.
#pragma once

#include "judge/job_helpers/validator_call.h"

#include <string>
#include <vector>

namespace job_helpers {

struct PackageTest {
    /// The test's name in the package, "secret/group1/01"; its files are named after it.
    std::string name;
    std::string input;
    std::string answer;
    std::vector<std::string> flags;
};

struct PackageRequest {
    /// The runner and its limit word, the program's words and working folder.
    std::string runner = "Hourvane";
    std::string seconds;
    std::vector<std::string> program;
    std::string folder;
    /// The runner's settings for every run: HOURVANE_MEMORY and HOURVANE_OUTPUT (KiB), and
    /// the box's (HOURVANE_HIDE, with HOURVANE_REQUIRE_BOX, when box is set).
    std::string memory;
    std::string output;
    bool box = false;
    std::string hide;
    /// A CPU limit and the wall limit above it, milliseconds (HOURVANE_CPU_MS and
    /// HOURVANE_WALL_MS); empty: the whole seconds alone.
    std::string cpu_ms;
    std::string wall_ms;
    /// The user the program runs as (HOURVANE_USER); empty: the judge's own.
    std::string user;
    /// The validator's words (the default validator's or the package's own, built) and limits.
    std::vector<std::string> validator;
    ValidatorLimits validator_limits;
    bool interactive = false;
    std::vector<PackageTest> tests;
};

/// Reads the request at PATH; false with WHY (the line and what is wrong with it).
bool read_package_request(const std::string& path, PackageRequest& request, std::string& why);

}  // namespace job_helpers
