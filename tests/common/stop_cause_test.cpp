// The words of a stop: named by the program, or taken from the code when nobody named them,
// and written by the stop path on standard error.
#include "common/stop_cause.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_stop.h"

namespace {

std::string text(StringView view) { return std::string(view.m_data, view.m_length); }

std::string line_text() { return std::string(stop_cause_line().m_bytes, stop_cause_line().m_length); }

TEST(StopCause, NamedCauseStandsAndCodeGivesWordsOtherwise)
{
    stop_cause_program("scorer");
    stop_cause().add("TASK is not set");
    stop_cause_complete(201);
    EXPECT_EQ(line_text(), "scorer: TASK is not set");
    EXPECT_EQ(text(stop_cause_words()), "TASK is not set");

    const std::pair<uint16_t, const char*> unnamed[] = {
        {201, "a value out of range (201)"},
        {215, "arithmetic overflow (215)"},
        {207, "invalid operation (207)"},
        {101, "disk full (101)"},
        {154, "data error (154)"},
    };
    for (const auto& [code, words] : unnamed) {
        stop_cause().add("a step that passed");
        stop_cause_clear();
        EXPECT_EQ(text(stop_cause_words()), "") << code;
        stop_cause_complete(code);
        EXPECT_EQ(line_text(), std::string("scorer: ") + words);
        stop_cause_clear();
    }
}

TEST(StopCause, FileNamesUseThePlatformsSeparator)
{
    stop_cause_program("scorer");
    add_file_name(stop_cause().add("cannot open "), "ans\\sub\\cost.r3");
    EXPECT_EQ(text(stop_cause_words()), "cannot open ans/sub/cost.r3");
    stop_cause_clear();
}

TEST(StopCauseDeathTest, StopWritesTheLineOnStandardError)
{
    EXPECT_EXIT(
        {
            runtime_start();
            stop_cause_program("Hourvane");
            stop_cause().add("cannot append to Hourvane.Txt: ").add_code(101);
            stop_here(101);
        },
        testing::ExitedWithCode(101), "^Hourvane: cannot append to Hourvane.Txt: disk full \\(101\\)\n$");
    EXPECT_EXIT(
        {
            runtime_start();
            stop_cause_program("scorer");
            range_check(300, 0, 255);
        },
        testing::ExitedWithCode(201), "^scorer: a value out of range \\(201\\)\n$");
}

}  // namespace
