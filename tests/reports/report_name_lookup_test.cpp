// How both programs look up their report's name: in any letter case, as every name, unless the
// caller asks for it as written (HOURVANE_REPORT_AS_WRITTEN=1, SCORER_REPORT_AS_WRITTEN=1).
// Asked for as written, no folder is listed on the way to a report not made yet: with every
// listing failing (the tests' builds, HOURVANE_TEST_FAIL_CALL=opendir) the report is still
// written, where a lookup in any case stops.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/runner_test_support.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDirectory;

struct LookupCase {
    const char* what;
    bool runner;  // else the scorer
    const char* name;
    bool as_written;
    bool listings_fail;
    int status;
    const char* written;  // where the report is found afterwards; "" for nowhere
    const char* words;    // the stop's line after "program: ", for a status other than 0
};

const LookupCase CASES[] = {
    {"runner, another case of its folder", true, "Reports/x.rep", false, false, 0, "reports/x.rep", ""},
    {"runner, as written: no such folder", true, "Reports/x.rep", true, false, 3, "",
        "cannot write the report Reports/x.rep: path not found (3)"},
    {"runner, any case: listings needed", true, "reports/x.rep", false, true, 154, "",
        "cannot write the report reports/x.rep: data error (154)"},
    {"runner, as written: no listing", true, "reports/x.rep", true, true, 0, "reports/x.rep", ""},
    {"scorer, another case of its folder", false, "Reports/x.rep", false, false, 0, "reports/x.rep", ""},
    {"scorer, as written: no such folder", false, "Reports/x.rep", true, false, 3, "",
        "cannot write the report Reports/x.rep: path not found (3)"},
    {"scorer, any case: listings needed", false, "reports/x.rep", false, true, 154, "",
        "cannot write the report reports/x.rep: data error (154)"},
    {"scorer, as written: no listing", false, "reports/x.rep", true, true, 0, "reports/x.rep", ""},
};

TEST(ReportNameLookup, AsWrittenWhenAskedElseInAnyCase)
{
    for (const LookupCase& test : CASES) {
        TempDirectory directory;
        directory.write("reports/keep", "");
        // Every other name of the run exists as given: only the report's needs a lookup.
        directory.write("Hourvane.Txt", "");
        directory.write("TEMP", "0 0 0\r\n\r\n\r\n\r\n");
        directory.write("cost.res", "42\r\n");
        directory.write("ans/cost.r1", "42\r\n");
        std::map<std::string, std::string> environment;
        const char* prefix = test.runner ? "HOURVANE_REPORT" : "SCORER_REPORT";
        environment[prefix] = test.name;
        if (test.as_written)
            environment[std::string(prefix) + "_AS_WRITTEN"] = "1";
        if (test.listings_fail)
            environment["HOURVANE_TEST_FAIL_CALL"] = "opendir";
        RunResult result;
        if (test.runner) {
            result = testing_support::run_program(
                runner_testing::RUNNER, {"5", runner_testing::CHILD}, environment, directory.path(), 30);
        } else {
            environment.insert({{"TASK", "cost"}, {"NO", "1"}, {"MARK", "3"}, {"RES", "ans"}});
            result = testing_support::run_program(SCORER_TEST_PATH, {}, environment, directory.path(), 30);
        }
        EXPECT_EQ(result.exit_status, test.status) << test.what << ": " << result.error;
        // The stop's line comes last: a runner whose listings fail has its box's lines before it.
        if (test.status != 0) {
            const std::string line = std::string(test.runner ? "Hourvane: " : "scorer: ") + test.words + "\n";
            EXPECT_TRUE(result.error.ends_with(line)) << test.what << ": " << result.error;
            EXPECT_TRUE(result.error == line || test.listings_fail) << test.what << ": " << result.error;
        }
        if (*test.written != '\0') {
            EXPECT_NE(directory.read(test.written).find(test.runner ? "status:" : "verdict:"), std::string::npos)
                << test.what;
        }
        EXPECT_EQ(directory.list(), (std::vector<std::string>{"Hourvane.Txt", "TEMP", "ans", "cost.res", "reports"}))
            << test.what;
    }
}

}  // namespace
