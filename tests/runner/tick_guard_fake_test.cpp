// The tick guard around a scripted child on the fake platform: the child's ticks come through
// the vector table while execute program waits, as on the PC, and the child may hook vectors.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "platform/program.h"
#include "runner/tick_guard.h"

namespace {

using Table = std::array<uint8_t, platform::INTERRUPT_TABLE_SIZE>;

constexpr uint16_t CORNER = 0x0F9C;

std::string corner_text()
{
    const uint8_t* video = fake::video_memory();
    return std::string{static_cast<char>(video[CORNER]), static_cast<char>(video[CORNER + 2])};
}

Table read_table()
{
    Table table;
    platform::interrupt_table_read(table.data());
    return table;
}

void fake_child_handler() {}

platform::ProgramRequest child_request() { return {"CHILD.EXE", "", 0, {}, {}, {}}; }

class TickGuardOnDos : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        fake::file_put("CHILD.EXE", "MZ");
    }

    // One run as the runner makes it: start, execute, stop; the elapsed ticks.
    int32_t run(int32_t seconds, fake::ChildScript script)
    {
        fake::child_script(std::move(script));
        tick_guard_start(seconds);
        m_end = platform::program_run(child_request());
        EXPECT_NE(m_end.m_kind, platform::ProgramEndKind::not_started);
        return tick_guard_stop();
    }

    platform::ProgramEnd m_end = {};
};

TEST_F(TickGuardOnDos, TheChildIsTerminatedAtTheTickAfterTheLimit)
{
    struct Case {
        int32_t seconds;
        uint32_t child_ticks;
        bool ends_by_itself;
        uint32_t ticks_run;
        bool terminated;
        int32_t elapsed;
        std::string corner;
    };
    const std::string blank(2, '\0');
    const Case cases[] = {
        {0, 0, false, 1, true, 0, blank},
        {-5, 0, false, 1, true, 0, blank},
        {1, 0, false, 19, true, 18, blank},
        {2, 0, false, 37, true, 36, "01"},
        {10, 0, false, 183, true, 182, "00"},
        {10, 40, true, 40, false, 40, "08"},
        // Ending in the interval after the last counted tick gets the limit too.
        {1, 18, true, 18, false, 18, blank},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.seconds) + " seconds, child of " + std::to_string(test.child_ticks));
        SetUp();
        fake::ChildScript script;
        script.m_ticks = test.child_ticks;
        script.m_ends_by_itself = test.ends_by_itself;
        script.m_return_code = 3;
        EXPECT_EQ(run(test.seconds, script), test.elapsed);
        ASSERT_EQ(fake::children().size(), 1u);
        fake::ChildSeen child = fake::children()[0];
        EXPECT_EQ(child.m_ticks, test.ticks_run);
        EXPECT_EQ(child.m_terminated, test.terminated);
        EXPECT_EQ(child.m_return_code, test.terminated ? 1 : 3);
        EXPECT_EQ(fake::bios_tick_count(), test.ticks_run) << "every tick reaches the BIOS handler";
        EXPECT_EQ(corner_text(), test.corner);
        EXPECT_EQ(fake::terminate_requests(), test.terminated ? 1u : 0u);
        EXPECT_EQ(
            m_end.m_kind, test.terminated ? platform::ProgramEndKind::terminated : platform::ProgramEndKind::exited);
    }
}

TEST_F(TickGuardOnDos, TheTerminationWaitsUntilDosIsFree)
{
    struct Case {
        const char* what;
        std::function<bool(uint32_t)> in_dos;
        bool waits_for_a_key;  // raises DOS's idle call before every tick
        uint32_t ticks_run;
    };
    const Case cases[] = {
        {"never in DOS", [](uint32_t) { return false; }, false, 19},
        {"in DOS from tick 19 to 24", [](uint32_t tick) { return tick >= 19 && tick <= 24; }, false, 25},
        {"in DOS at every odd tick", [](uint32_t tick) { return tick % 2 == 1; }, false, 20},
        // Ended from the idle call before tick 20, the first after the termination was asked.
        {"waiting for a key inside DOS", [](uint32_t) { return true; }, true, 19},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetUp();
        fake::ChildScript script = {.m_ends_by_itself = false, .m_in_dos = test.in_dos};
        if (test.waits_for_a_key)
            script.m_before_tick = [](uint32_t) { fake::raise_interrupt(0x28); };
        EXPECT_EQ(run(1, script), 18) << "the elapsed ticks stay the limit";
        ASSERT_EQ(fake::children().size(), 1u);
        fake::ChildSeen child = fake::children()[0];
        EXPECT_TRUE(child.m_terminated);
        EXPECT_EQ(child.m_ticks, test.ticks_run);
        EXPECT_EQ(child.m_terminated_in_dos, test.waits_for_a_key) << "only the idle call ends it inside DOS";
        EXPECT_EQ(fake::terminate_requests(), 1u);
    }
}

TEST_F(TickGuardOnDos, ALimitRunningOutBeforeTheChildStartsEndsNobody)
{
    tick_guard_start(0);
    // A tick while DOS still loads the child: the guard asks for the termination now.
    fake::raise_ticks(1);
    EXPECT_EQ(fake::terminate_requests(), 1u);
    EXPECT_EQ(platform::program_run(child_request()).m_kind, platform::ProgramEndKind::terminated);
    EXPECT_TRUE(fake::children().empty()) << "no child is started";
    EXPECT_EQ(tick_guard_stop(), 0);

    // The next run starts its child again.
    EXPECT_EQ(run(1, {.m_ticks = 2}), 2);
    EXPECT_EQ(fake::children().size(), 1u);
}

TEST_F(TickGuardOnDos, EveryVectorTheChildHookedIsPutBack)
{
    // An earlier resident program left vector 1Ch hooked: that stays.
    platform::interrupt_vector_set(0x1C, platform::FarAddress{0x1234, 0x5678});
    const Table before = read_table();
    struct Case {
        const char* what;
        bool ends_by_itself;
        bool hooks_timer;
        int32_t elapsed;
    };
    const Case cases[] = {
        // Its own timer handler, which does not chain, takes the ticks from its second on.
        {"stays resident, timer tick too", true, true, 1},
        {"terminated", false, false, 18},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fake::ChildScript script;
        script.m_ticks = 3;
        script.m_ends_by_itself = test.ends_by_itself;
        script.m_before_tick = [&test](uint32_t tick) {
            if (tick != 2)
                return;
            platform::FarAddress own = platform::interrupt_handler_address(&fake_child_handler);
            for (uint8_t number : {0x09, 0x1C, 0x21, 0x23, 0x24, 0x28, 0xFF})
                platform::interrupt_vector_set(number, own);
            if (test.hooks_timer)
                platform::interrupt_vector_set(platform::TIMER_TICK_INTERRUPT, own);
        };
        EXPECT_EQ(run(1, script), test.elapsed);
        EXPECT_EQ(read_table(), before);
        uint32_t bios = fake::bios_tick_count();
        fake::raise_ticks(2);
        EXPECT_EQ(fake::bios_tick_count(), bios + 2) << "the timer tick reaches the BIOS handler again";
    }
}

}  // namespace
