// The report file in-process, in a temporary directory: its line formats, the lines held
// before it is opened, and what a run-time stop writes.
#include "reports/report_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

using testing_support::TempDirectory;

class ReportFileTest : public testing::Test {
protected:
    TempDirectory m_directory;
    testing_support::WorkingDirectory m_inside{m_directory.path()};
};

TEST_F(ReportFileTest, SecondsHaveThreeDecimals)
{
    const std::pair<uint32_t, const char*> cases[]
        = {{0, "0.000"}, {5, "0.005"}, {70, "0.070"}, {1234, "1.234"}, {60000, "60.000"}, {4294967295u, "4294967.295"}};
    report_start("r", platform::NameLookup::any_case);
    report_open();
    for (const auto& [milliseconds, text] : cases)
        report_add_seconds("t", milliseconds);
    ASSERT_EQ(report_finish(), 0);
    std::string expected;
    for (const auto& [milliseconds, text] : cases)
        expected += std::string("t:") + text + "\n";
    EXPECT_EQ(m_directory.read("r"), expected);
}

TEST_F(ReportFileTest, EveryByteEscapesToOneLineOfPrintableText)
{
    std::string all;
    std::string expected = "all:";
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
        switch (byte) {
        case '\r': expected += "\\r"; break;
        case '\n': expected += "\\n"; break;
        case '\t': expected += "\\t"; break;
        case '\\': expected += "\\\\"; break;
        case '"': expected += "\\\""; break;
        default: {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            expected += byte >= 32 && byte < 127 ? std::string(1, static_cast<char>(byte)) : hex;
        }
        }
    }
    report_start("r", platform::NameLookup::any_case);
    report_open();
    report_add_escaped("all", StringView(all.data(), static_cast<uint16_t>(all.size())));
    ASSERT_EQ(report_finish(), 0);
    EXPECT_EQ(m_directory.read("r"), expected + "\n");
}

TEST_F(ReportFileTest, HeldLinesComeFirstAndALineThatDoesNotFitIsDroppedWhole)
{
    report_start("r", platform::NameLookup::any_case);
    report_add("a", "1");
    std::string too_long(REPORT_HELD_ROOM, 'x');
    report_add("long", StringView(too_long.c_str(), static_cast<uint16_t>(too_long.size())));
    report_add_number("b", -2);
    report_open();
    report_add("c", "3");
    ASSERT_EQ(report_finish(), 0);
    EXPECT_EQ(m_directory.read("r"), "a:1\nb:-2\nc:3\n");
    EXPECT_EQ(m_directory.list(), std::vector<std::string>{"r"});
    EXPECT_FALSE(report_wanted());
}

TEST_F(ReportFileTest, AStopWritesTheHeldLinesThenItsOwnOnlyWhenAsked)
{
    report_start("asked", platform::NameLookup::any_case);
    report_add("task", "x");
    report_written_at_stop("verdict:stopped\n");
    report_finish_at_stop(201, "TASK is not set");
    EXPECT_EQ(m_directory.read("asked"), "task:x\nverdict:stopped\nstop:201\nmessage:TASK is not set\n");

    report_start("not-asked", platform::NameLookup::any_case);
    report_add("task", "x");
    report_finish_at_stop(201, "TASK is not set");
    EXPECT_FALSE(m_directory.exists("not-asked"));

    // A stop while the report is being written leaves no temporary file and no report.
    report_start("open", platform::NameLookup::any_case);
    report_written_at_stop("verdict:stopped\n");
    report_open();
    report_add("verdict", "passed");
    report_finish_at_stop(101, "disk full (101)");
    EXPECT_EQ(m_directory.list(), std::vector<std::string>{"asked"});
}

TEST_F(ReportFileTest, NoNameNoReportAndANameWithNoRoomForTheSuffixIsRefused)
{
    report_start("", platform::NameLookup::any_case);
    EXPECT_FALSE(report_wanted());
    report_add("a", "1");
    report_open();
    EXPECT_EQ(report_finish(), 0);

    std::string name(252, 'n');
    report_start(StringView(name.c_str(), static_cast<uint16_t>(name.size())), platform::NameLookup::any_case);
    report_open();
    EXPECT_EQ(report_finish(), 3);
    EXPECT_TRUE(m_directory.list().empty());
}

}  // namespace
