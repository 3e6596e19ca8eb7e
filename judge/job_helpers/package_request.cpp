// The keyed request of hourvane-judge-package-test, line by line.
#include "judge/job_helpers/package_request.h"
#include "judge/job_helpers/whole_number.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace job_helpers {
namespace {

    bool test_key(PackageTest& test, const std::string& key, const std::string& value)
    {
        if (key == "input")
            test.input = value;
        else if (key == "answer")
            test.answer = value;
        else if (key == "flag")
            test.flags.push_back(value);
        else
            return false;
        return true;
    }

    // Whether KEY is one of the validator's limits; VALID says whether its value is one.
    bool limit_key(ValidatorLimits& limits, const std::string& key, const std::string& value, bool& valid)
    {
        long* const targets[] = {nullptr, &limits.wall_ms, &limits.memory_kib, &limits.output_kib};
        const char* const keys[]
            = {"validator-cpu-seconds", "validator-wall-ms", "validator-memory", "validator-output"};
        for (std::size_t index = 0; index < 4; ++index) {
            if (key != keys[index])
                continue;
            long number = 0;
            valid = whole_number(value, number);
            if (valid && targets[index] != nullptr)
                *targets[index] = number;
            else if (valid)
                limits.cpu_seconds = static_cast<int>(number);
            return true;
        }
        return false;
    }

    bool request_key(PackageRequest& request, const std::string& key, const std::string& value)
    {
        if (key == "runner")
            request.runner = value;
        else if (key == "seconds")
            request.seconds = value;
        else if (key == "program")
            request.program.push_back(value);
        else if (key == "folder")
            request.folder = value;
        else if (key == "memory")
            request.memory = value;
        else if (key == "output")
            request.output = value;
        else if (key == "box")
            request.box = true, request.hide = value;
        else if (key == "cpu-ms")
            request.cpu_ms = value;
        else if (key == "wall-ms")
            request.wall_ms = value;
        else if (key == "user")
            request.user = value;
        else if (key == "validator")
            request.validator.push_back(value);
        else if (key == "interactive")
            request.interactive = value != "0";
        else
            return false;
        return true;
    }

}  // namespace

bool read_package_request(const std::string& path, PackageRequest& request, std::string& why)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if (key == "test") {
            request.tests.push_back(PackageTest{value, "", "", {}});
            continue;
        }
        if (!request.tests.empty()) {
            if (!test_key(request.tests.back(), key, value)) {
                why = where + "a test has no key " + key;
                return false;
            }
            continue;
        }
        bool valid = true;
        if (limit_key(request.validator_limits, key, value, valid)) {
            if (valid)
                continue;
            why = where + key + " is not a whole number: " + value;
            return false;
        }
        // Keys this reader does not know are skipped: a newer judge may add some.
        (void)request_key(request, key, value);
    }
    for (const PackageTest& test : request.tests) {
        if (test.name.empty() || test.input.empty() || test.answer.empty()) {
            why = path + ": the test " + test.name + " lacks its name, input or answer";
            return false;
        }
    }
    if (request.program.empty() || request.validator.empty() || request.seconds.empty()) {
        why = path + ": no program, validator or seconds";
        return false;
    }
    return true;
}

}  // namespace job_helpers
