// The runner run whole, in-process, on the fake platform: its command tail as DOS gives it (126
// characters, split at bytes of code 32 or less), a machine without a coprocessor, the run log
// on a disk that fails, and Ctrl-Break.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "common/run_time_stop.h"
#include "common/text_file.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "platform/pc.h"

namespace {

using fake::Operation;
using Table = std::array<uint8_t, platform::INTERRUPT_TABLE_SIZE>;

Table read_table()
{
    Table table;
    platform::interrupt_table_read(table.data());
    return table;
}

class RunnerOnDos : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        io_error_take();
        fake::file_put("CHILD.EXE", "MZ");
        m_power_on_table = read_table();
    }

    uint8_t run(const std::string& tail, fake::ChildScript child = {})
    {
        fake::command_tail_set(tail);
        fake::child_script(std::move(child));
        return fake::run_program(program_entry);
    }

    Table m_power_on_table;
};

fake::ChildScript never_ending() { return {.m_ends_by_itself = false}; }

TEST_F(RunnerOnDos, WithoutACoprocessorItOnlySaysSoAndEndsWith255)
{
    for (bool console : {true, false}) {
        SCOPED_TRACE(console ? "console" : "redirected");
        SetUp();
        fake::standard_output_is_device(console);
        fake::coprocessor_set(false);
        EXPECT_EQ(run(" 10 CHILD.EXE"), 255);
        EXPECT_EQ(fake::standard_output(), "Numeric co-processor required\r\n");
        EXPECT_TRUE(fake::children().empty());
        EXPECT_EQ(fake::file_names(), std::vector<std::string>{"CHILD.EXE"}) << "no run log";
        EXPECT_EQ(read_table(), m_power_on_table);
    }
}

TEST_F(RunnerOnDos, ArgumentsAreSplitAtBlanksAndControlCharacters)
{
    EXPECT_EQ(run("\t5\x01"
                  "CHILD.EXE\x1Fx  y\x7Fz\xFF\r",
                  {.m_ticks = 5}),
        0);
    ASSERT_EQ(fake::children().size(), 1u);
    fake::ChildSeen child = fake::children()[0];
    EXPECT_EQ(child.m_path, "CHILD.EXE");
    EXPECT_EQ(child.m_tail, "x y\x7Fz\xFF ");
    EXPECT_EQ(child.m_arguments, (std::vector<std::string>{"x", "y\x7Fz\xFF"}));
    EXPECT_EQ(fake::file_bytes("Hourvane.Txt"), "5\r\n");
}

TEST_F(RunnerOnDos, TheCommandTailKeeps126Characters)
{
    // 12 + 3 x 51 characters: DOS keeps 126, so the third argument keeps 12 of its 50.
    std::string a(50, 'a'), b(50, 'b'), c(50, 'c');
    EXPECT_EQ(run("1 CHILD.EXE " + a + " " + b + " " + c), 0);
    ASSERT_EQ(fake::children().size(), 1u);
    EXPECT_EQ(fake::children()[0].m_arguments, (std::vector<std::string>{a, b, c.substr(0, 12)}));
    EXPECT_EQ(fake::children()[0].m_tail, a + " " + b + " " + c.substr(0, 12) + " ");
}

TEST_F(RunnerOnDos, EachRunAppendsItsTicksToTheRunLog)
{
    struct Case {
        const char* what;
        const char* before;  // nullptr: no run log yet
        std::string after;
    };
    const Case cases[] = {
        {"created", nullptr, "36\r\n"},
        {"appended", "7\r\n", "7\r\n36\r\n"},
        {"end mark cut",
            "7\r\n\x1A"
            "junk",
            "7\r\n36\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetUp();
        if (test.before != nullptr)
            fake::file_put("HOURVANE.TXT", test.before);
        EXPECT_EQ(run(" 2 CHILD.EXE", never_ending()), 0);
        EXPECT_EQ(fake::file_bytes("Hourvane.Txt"), test.after);
        EXPECT_EQ(fake::standard_output(), "");
        const uint8_t* video = fake::video_memory();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(video + 0x0F9C), 4), "0O1O");
        EXPECT_EQ(read_table(), m_power_on_table);
        EXPECT_EQ(fake::open_handle_count(), 0);
    }
}

TEST_F(RunnerOnDos, ARunLogThatCannotBeWrittenIsARunTimeStop)
{
    struct Case {
        const char* what;
        std::function<void()> script;
        uint8_t status;
    };
    const Case cases[] = {
        {"write-protected disk", [] { fake::failure_add(Operation::create, "Hourvane.Txt", 150); }, 150},
        {"read-only run log", [] { fake::file_put("Hourvane.Txt", "7\r\n", true); }, 5},
        {"disk full", [] { fake::disk_space_set(1); }, 101},
        {"drive not ready at the close", [] { fake::failure_add(Operation::close, "Hourvane.Txt", 152); }, 152},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetUp();
        test.script();
        EXPECT_EQ(run(" 1 CHILD.EXE", {.m_ticks = 4}), test.status);
        EXPECT_EQ(fake::children().size(), 1u);
        EXPECT_TRUE(fake::standard_output_is_stop_line(test.status)) << fake::standard_output();
        EXPECT_EQ(read_table(), m_power_on_table);
    }
}

TEST_F(RunnerOnDos, WithoutATickClockItStopsBeforeAnythingStarts)
{
    fake::tick_clock_refuse(platform::NOT_ENOUGH_MEMORY);
    EXPECT_EQ(run(" 1 CHILD.EXE"), platform::NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(fake::standard_output_is_stop_line(platform::NOT_ENOUGH_MEMORY)) << fake::standard_output();
    EXPECT_EQ(fake::standard_error(),
        "Hourvane: cannot start the tick clock, so no time limit could be kept: not enough memory (8)\r\n");
    EXPECT_TRUE(fake::children().empty());
    EXPECT_EQ(fake::file_names(), std::vector<std::string>{"CHILD.EXE"}) << "no run log";
    EXPECT_EQ(read_table(), m_power_on_table);
    EXPECT_EQ(fake::terminal_saves(), 0u);
}

// Whatever way the child's run ends, what it left is ended and the terminal put back, once.
TEST_F(RunnerOnDos, EveryRunIsCleanedUpAfterOnce)
{
    struct Case {
        const char* what;
        const char* tail;
        fake::ChildScript child;
    };
    const Case cases[] = {
        {"ends by itself", " 2 CHILD.EXE", {.m_ticks = 3}},
        {"terminated at its limit", " 1 CHILD.EXE", never_ending()},
        {"cannot be started", " 1 NONE.EXE", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetUp();
        EXPECT_EQ(run(test.tail, test.child), 0);
        EXPECT_TRUE(fake::tick_clock_running());
        EXPECT_EQ(fake::terminal_saves(), 1u);
        EXPECT_EQ(fake::leftovers_end_count(), 1u);
        EXPECT_EQ(fake::terminal_restores(), 1u);
        EXPECT_EQ(read_table(), m_power_on_table);
        EXPECT_TRUE(fake::file_exists("Hourvane.Txt"));
    }
}

TEST_F(RunnerOnDos, CtrlBreakEndsTheChildOrTheRunner)
{
    // While the child runs, it ends the child, and the runner logs the ticks it took.
    fake::ChildScript child = never_ending();
    child.m_before_tick = [](uint32_t tick) {
        if (tick == 6)
            fake::press_break();
    };
    EXPECT_EQ(run(" 10 CHILD.EXE", child), 0);
    ASSERT_EQ(fake::children().size(), 1u);
    EXPECT_TRUE(fake::children()[0].m_broken);
    EXPECT_EQ(fake::file_bytes("Hourvane.Txt"), "6\r\n");

    // While the program itself runs, it ends it with status 255, its waiting output written.
    fake::standard_output_is_device(false);
    EXPECT_EQ(fake::run_program([] {
        runtime_start();
        text_write_string(g_standard_output, "waiting");
        fake::press_break();
    }),
        255);
    EXPECT_EQ(fake::standard_output(), "waiting");
}

}  // namespace
