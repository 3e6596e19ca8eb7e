// Test support for the runner's end-to-end tests.
#include "tests/runner_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace runner_testing {

// Parses strictly but reports a malformed log as a test failure instead of stopping, so the caller
// still gets the numbers read. An empty log gives an empty vector.
std::vector<long> run_log_lines(const testing_support::TempDirectory& directory, const std::string& name)
{
    std::string bytes = directory.read(name);
    std::vector<long> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "run log line without CR LF: " << bytes.substr(at);
            break;
        }
        std::string line = bytes.substr(at, end - at);
        // Digits only, without a leading zero: "0" passes, "018" does not. A bad line is still
        // added below, as whatever atol makes of it.
        if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos
            || (line.size() > 1 && line[0] == '0'))
            ADD_FAILURE() << "run log line is not a plain decimal number: '" << line << "'";
        lines.push_back(std::atol(line.c_str()));
        // Skips both CR and LF: in "18\r\n36\r\n" the first end is 2, so the next line starts at
        // 4.
        at = end + 2;
    }
    return lines;
}

pid_t pid_from_file(const testing_support::TempDirectory& directory, const std::string& name)
{
    std::string text = directory.read(name);
    // 0 means no id was read; check for it before kill, where 0 would signal the caller's own
    // process group.
    return text.empty() ? 0 : static_cast<pid_t>(std::atol(text.c_str()));
}

}  // namespace runner_testing
