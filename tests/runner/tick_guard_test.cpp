// The tick guard, tick by tick: ticks are raised by hand through the timer tick vector of the
// Linux layer's PC, so the whole course of a run is checked without waiting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/linux/linux_test_hooks.h"
#include "platform/pc.h"
#include "runner/tick_guard.h"

namespace {

constexpr uint16_t CORNER = 0x0F9C;

std::string corner_text()
{
    const uint8_t* video = linux_video_memory();
    return std::string{static_cast<char>(video[CORNER]), static_cast<char>(video[CORNER + 2])};
}

std::array<uint8_t, platform::INTERRUPT_TABLE_SIZE> read_table()
{
    std::array<uint8_t, platform::INTERRUPT_TABLE_SIZE> table;
    platform::interrupt_table_read(table.data());
    return table;
}

class TickGuard : public testing::Test {
protected:
    void SetUp() override
    {
        linux_pc_reset();
        linux_program_reset();
    }
};

struct Display {
    uint32_t m_tick;
    std::string m_text;
    bool operator==(const Display&) const = default;
};

void PrintTo(const Display& display, std::ostream* out) { *out << display.m_tick << ":" << display.m_text; }

// What a run of the guard looked like, tick by tick.
struct Course {
    std::vector<Display> m_displays;
    uint32_t m_terminating_tick = 0;  // 0: never
    uint32_t m_terminate_requests = 0;
    int32_t m_elapsed = 0;
};

// Starts the guard, raises ticks one at a time and notes what each did, then stops it.
Course run_course(int32_t seconds, uint32_t ticks)
{
    Course course;
    tick_guard_start(seconds);
    for (uint32_t tick = 1; tick <= ticks; ++tick) {
        std::string before = corner_text();
        uint32_t requests_before = linux_terminate_requests();
        uint32_t bios_before = linux_bios_tick_count();
        linux_raise_ticks(1);
        EXPECT_EQ(linux_bios_tick_count(), bios_before + 1) << "the BIOS handler runs on every tick, tick " << tick;
        if (corner_text() != before)
            course.m_displays.push_back({tick, corner_text()});
        if (linux_terminate_requests() != requests_before && course.m_terminating_tick == 0)
            course.m_terminating_tick = tick;
    }
    course.m_terminate_requests = linux_terminate_requests();
    course.m_elapsed = tick_guard_stop();
    return course;
}

// Reading and setting vectors, the guard's start among them, starts no clock: ticks come only
// once the clock was started, its own call.
TEST(LinuxTickClock, TicksComeOnlyOnceItIsStarted)
{
    tick_guard_start(10);
    usleep(200000);  // more than three tick periods
    EXPECT_EQ(linux_bios_tick_count(), 0u);
    ASSERT_EQ(platform::tick_clock_start(), 0);
    EXPECT_EQ(platform::tick_clock_start(), 0) << "a second start changes nothing";
    for (int waited_ms = 0; waited_ms < 10000 && linux_bios_tick_count() < 2; waited_ms += 10)
        usleep(10000);
    EXPECT_GE(linux_bios_tick_count(), 2u);
    EXPECT_GT(tick_guard_stop(), 0) << "the guard counted them";
}

TEST(TickLimit, IsSecondsTimes18Point2RoundedToNearest)
{
    struct Case {
        int32_t seconds;
        int32_t ticks;
    };
    const Case cases[] = {
        {1, 18},
        {2, 36},
        {3, 55},
        {5, 91},
        {10, 182},
        {60, 1092},
        {0, 0},
        {-3, -55},
        {117993607, 2147483647},
        {-117993607, -2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tick_limit_for(c.seconds), c.ticks) << c.seconds << " seconds";
}

TEST(TickLimitDeathTest, OutsideThirtyTwoBitsIsRunTimeStop207)
{
    EXPECT_EXIT(tick_limit_for(117993608), testing::ExitedWithCode(207), "");
    EXPECT_EXIT(tick_limit_for(-117993608), testing::ExitedWithCode(207), "");
}

TEST_F(TickGuard, CourseOfARunForEachLimit)
{
    struct Case {
        int32_t seconds;
        uint32_t ticks_raised;
        std::vector<Display> displays;
        uint32_t terminating_tick;
        int32_t elapsed;
    };
    const Case cases[] = {
        {0, 5, {}, 1, 0},
        {-4, 5, {}, 1, 0},
        {1, 25, {}, 19, 18},
        {2, 45, {{19, "01"}}, 37, 36},
        {10, 190,
            {{19, "09"}, {37, "08"}, {55, "07"}, {73, "06"}, {91, "05"}, {109, "04"}, {127, "03"}, {145, "02"},
                {163, "01"}, {181, "00"}},
            183, 182},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " seconds");
        linux_pc_reset();
        linux_program_reset();
        Course course = run_course(c.seconds, c.ticks_raised);
        EXPECT_EQ(course.m_displays, c.displays);
        EXPECT_EQ(course.m_terminating_tick, c.terminating_tick);
        EXPECT_EQ(course.m_terminate_requests, 1u) << "later ticks only chain";
        EXPECT_EQ(linux_last_terminate_code(), 1);
        EXPECT_EQ(course.m_elapsed, c.elapsed);
    }
}

TEST_F(TickGuard, ShowsSecondsModulo100InBrightWhiteOnRed)
{
    // 123 seconds: 2239 ticks; the first display shows 123 seconds as 23.
    Course course = run_course(123, 2245);
    ASSERT_EQ(course.m_displays.size(), 124u);
    EXPECT_EQ(course.m_displays.front(), (Display{19, "23"}));
    EXPECT_EQ(course.m_displays[1], (Display{37, "22"}));
    EXPECT_EQ(course.m_displays.back(), (Display{2233, "00"}));
    EXPECT_EQ(course.m_terminating_tick, 2240u);
    EXPECT_EQ(course.m_elapsed, 2239);
    const uint8_t* video = linux_video_memory();
    EXPECT_EQ(video[CORNER + 1], 0x4F);
    EXPECT_EQ(video[CORNER + 3], 0x4F);
    // Only the four corner bytes are written.
    for (uint16_t offset = 0; offset < platform::VIDEO_MEMORY_SIZE; ++offset) {
        if (offset < CORNER || offset >= CORNER + 4) {
            ASSERT_EQ(video[offset], 0) << "offset " << offset;
        }
    }
}

TEST_F(TickGuard, ChildEndingEarlyGetsTheTicksCounted)
{
    Course course = run_course(10, 50);
    EXPECT_EQ(course.m_elapsed, 50);
    EXPECT_EQ(course.m_terminating_tick, 0u);
    EXPECT_EQ(course.m_displays, (std::vector<Display>{{19, "09"}, {37, "08"}}));
}

TEST_F(TickGuard, AfterStopTicksReachOnlyTheBiosHandler)
{
    run_course(1, 3);
    std::string corner = corner_text();
    uint32_t bios = linux_bios_tick_count();
    linux_raise_ticks(40);
    EXPECT_EQ(linux_bios_tick_count(), bios + 40);
    EXPECT_EQ(corner_text(), corner);
    EXPECT_EQ(linux_terminate_requests(), 0u);
}

void fake_child_tick() {}
void fake_child_keyboard() {}

TEST_F(TickGuard, StopPutsTheWholeVectorTableBack)
{
    // A table that is not the power-on one: an earlier resident program hooked vector 1Ch.
    platform::interrupt_vector_set(0x1C, platform::FarAddress{0x1234, 0x5678});
    auto before = read_table();

    tick_guard_start(10);
    EXPECT_NE(read_table(), before) << "the guard's handler is on the timer tick";
    linux_raise_ticks(3);
    // The fake child hooks the keyboard, the user tick, DOS, the timer tick itself and the
    // last vector, and never unhooks them.
    platform::interrupt_vector_set(0x09, platform::interrupt_handler_address(&fake_child_keyboard));
    platform::interrupt_vector_set(0x1C, platform::FarAddress{0xFFFF, 0xFFFF});
    platform::interrupt_vector_set(0x21, platform::FarAddress{0x0100, 0x2000});
    platform::interrupt_vector_set(0x08, platform::interrupt_handler_address(&fake_child_tick));
    platform::interrupt_vector_set(0xFF, platform::FarAddress{0x0001, 0x0002});
    EXPECT_EQ(tick_guard_stop(), 3);

    EXPECT_EQ(read_table(), before);
    // The timer tick reaches the BIOS handler again.
    uint32_t bios = linux_bios_tick_count();
    linux_raise_ticks(2);
    EXPECT_EQ(linux_bios_tick_count(), bios + 2);
}

TEST_F(TickGuard, WholeTableWriteAndReadAgree)
{
    std::array<uint8_t, platform::INTERRUPT_TABLE_SIZE> table;
    for (size_t at = 0; at < table.size(); ++at)
        table[at] = static_cast<uint8_t>(at * 7 + 3);
    platform::interrupt_table_write(table.data());
    EXPECT_EQ(read_table(), table);
    EXPECT_EQ(platform::interrupt_vector_get(0x21),
        (platform::FarAddress{static_cast<uint16_t>(table[0x84] | table[0x85] << 8),
            static_cast<uint16_t>(table[0x86] | table[0x87] << 8)}));
}

}  // namespace
