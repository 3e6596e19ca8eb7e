// The DOS layer's decision when the tick handler's termination may end the child, tried on the
// host with a scripted InDOS flag and a scripted running program.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/dos_termination.h"

namespace {

// Feeds hand-made moments to the termination rules and compares the answers, with no DOS
// underneath. moment() builds a pending request against an executing child, and the tests then
// change single fields to see which one turns the decision. dos_termination_due gets running() as
// its way to ask which program runs; that function answers from g_running and counts its calls in
// g_running_asked. The child's block spans segments 2000h to 27FFh, so CHILD_CODE lies inside it
// and BIOS_CODE outside.
constexpr uint16_t OWN_PSP = 0x1000;
constexpr uint16_t CHILD_PSP = 0x2000;
constexpr uint16_t CHILD_PARAGRAPHS = 0x0800;
constexpr uint16_t CHILD_CODE = 0x2010;
constexpr uint16_t BIOS_CODE = 0xF000;

RunningProgram g_running = {CHILD_PSP, CHILD_PARAGRAPHS};
int g_running_asked = 0;

// Passed as a plain function pointer, which can carry no state of its own; hence the globals for
// its answer and its count.
RunningProgram running()
{
    ++g_running_asked;
    return g_running;
}

// The defaults describe the simplest moment that may end the child: a tick in its own code, with
// no wait behind it. Fields for calls under way, interrupts, hook calls and the runner's own
// segment are left for the tests to set.
TerminationMoment moment(uint8_t in_dos, bool from_idle = false, uint16_t interrupted = CHILD_CODE, uint16_t waited = 0)
{
    TerminationMoment result;
    result.m_pending = true;
    result.m_waited_ticks = waited;
    result.m_child_executing = true;
    result.m_in_dos = in_dos;
    result.m_from_idle = from_idle;
    result.m_own_psp = OWN_PSP;
    result.m_interrupted_segment = interrupted;
    return result;
}

struct DecisionCase {
    // Printed when the row fails, since the loop gives no other sign of which one it was.
    const char* what;
    TerminationMoment moment;
    RunningProgram running;
    bool due;
};

TEST(DosTermination, EndsTheChildOnlyWhenDosIsFreeAndTheChildRuns)
{
    TerminationMoment not_pending = moment(0);
    not_pending.m_pending = false;
    TerminationMoment not_executing = moment(0);
    not_executing.m_child_executing = false;
    const RunningProgram child = {CHILD_PSP, CHILD_PARAGRAPHS};
    // Until DOS switches programs, the running program is still the runner, whose prefix equals
    // m_own_psp.
    const RunningProgram itself = {OWN_PSP, 0x0A00};
    // Neighbouring rows differ in little, to pin each limit. The InDOS flag may be 0 on an
    // ordinary tick but 1 on the idle call, because the waiting input is itself a DOS call; 2 is
    // too many for both. The block's upper bound is exclusive: 27FFh is inside, 2800h is not. The
    // forced wait of 36 ticks, just under two seconds at 18.2 a second, lifts only the segment
    // check, not the checks on DOS and on the running program.
    const DecisionCase cases[] = {
        {"a tick in the child's code, DOS free", moment(0), child, true},
        {"nothing asked", not_pending, child, false},
        {"no child being executed", not_executing, child, false},
        {"a tick inside a DOS call", moment(1), child, false},
        {"a tick inside a nested DOS call", moment(2), child, false},
        {"the idle call of a character input", moment(1, true, BIOS_CODE), child, true},
        {"the idle call inside a further DOS call", moment(2, true), child, false},
        {"DOS has not handed control to the child yet", moment(0, false, OWN_PSP + 0x10), itself, false},
        {"a tick inside a BIOS service", moment(0, false, BIOS_CODE), child, false},
        {"a tick at the child's prefix", moment(0, false, CHILD_PSP), child, true},
        {"a tick at the last paragraph of the child's block", moment(0, false, CHILD_PSP + CHILD_PARAGRAPHS - 1), child,
            true},
        {"a tick just above the child's block", moment(0, false, CHILD_PSP + CHILD_PARAGRAPHS), child, false},
        {"a tick just below the child's block", moment(0, false, CHILD_PSP - 1), child, false},
        // Code outside the child's block (overlays, memory it allocated) ends it two seconds late.
        {"outside the block, waited 35 ticks", moment(0, false, BIOS_CODE, FORCE_AFTER_TICKS - 1), child, false},
        {"outside the block, waited 36 ticks", moment(0, false, BIOS_CODE, FORCE_AFTER_TICKS), child, true},
        {"waited 36 ticks, inside a DOS call", moment(1, false, BIOS_CODE, FORCE_AFTER_TICKS), child, false},
        {"waited 36 ticks, before the child runs", moment(0, false, OWN_PSP + 0x10, FORCE_AFTER_TICKS), itself, false},
    };
    for (const DecisionCase& test : cases) {
        // Has to be set before the call, which fetches its answer through running().
        g_running = test.running;
        EXPECT_EQ(dos_termination_due(test.moment, &running), test.due) << test.what;
    }
}

TEST(DosTermination, WaitsWhileDosServesACriticalError)
{
    g_running = {CHILD_PSP, CHILD_PARAGRAPHS};
    TerminationMoment serving = moment(0);
    serving.m_critical_error = 1;
    EXPECT_FALSE(dos_termination_due(serving, &running));
    serving.m_waited_ticks = FORCE_AFTER_TICKS;
    EXPECT_FALSE(dos_termination_due(serving, &running)) << "not even after the forced wait";
    serving.m_critical_error = 0;
    EXPECT_TRUE(dos_termination_due(serving, &running));
}

TEST(DosTermination, AsksDosNothingWhileItIsBusy)
{
    g_running = {CHILD_PSP, CHILD_PARAGRAPHS};
    // Earlier tests may have raised the count, so it starts afresh here.
    g_running_asked = 0;
    EXPECT_FALSE(dos_termination_due(moment(1), &running));
    EXPECT_FALSE(dos_termination_due(moment(3, true), &running));
    EXPECT_EQ(g_running_asked, 0);
    EXPECT_TRUE(dos_termination_due(moment(0), &running));
    // One question is enough for a decision, even when the child is to be ended.
    EXPECT_EQ(g_running_asked, 1);
}

TEST(DosTermination, WaitsForTheFirstTickOnWhichDosIsFree)
{
    // The InDOS flag at each tick after the limit ran out, in a child that calls DOS all along.
    const std::vector<uint8_t> in_dos_by_tick = {1, 2, 1, 1, 0, 1};
    g_running = {CHILD_PSP, CHILD_PARAGRAPHS};
    // The size, 6, stands for never ended. Ticks 0 to 3 find the flag at 1 or 2 and are refused;
    // tick 4 finds 0 and ends the loop.
    size_t ended_at = in_dos_by_tick.size();
    for (size_t tick = 0; tick < in_dos_by_tick.size(); ++tick) {
        if (dos_termination_due(moment(in_dos_by_tick[tick]), &running)) {
            ended_at = tick;
            break;
        }
    }
    EXPECT_EQ(ended_at, 4u);
}

TEST(DosTermination, CountsTheChildsCallsUnderWayAsDosBeingBusy)
{
    // Under an emulator's DOS the InDOS flag stays 0: the run's hooks count the calls instead.
    const RunningProgram child = {CHILD_PSP, CHILD_PARAGRAPHS};
    TerminationMoment inside_call = moment(0, false, BIOS_CODE);
    inside_call.m_calls_under_way = 1;
    EXPECT_FALSE(dos_termination_due(inside_call, &running)) << "a tick inside a call";
    inside_call.m_waited_ticks = FORCE_AFTER_TICKS;
    EXPECT_FALSE(dos_termination_due(inside_call, &running)) << "not even after the forced wait";
    TerminationMoment nested_call = moment(0);
    nested_call.m_at_call = true;
    nested_call.m_calls_under_way = 1;
    EXPECT_FALSE(dos_termination_due(nested_call, &running)) << "at a call made inside another call";
    // A call the child left by a path of its own (a handler of its reset the stack) stays
    // counted: a tick in the child's own code ends it all the same.
    TerminationMoment left_call = moment(0);
    left_call.m_calls_under_way = 1;
    EXPECT_FALSE(dos_termination_due(left_call, &running)) << "the tick of the request: the hooks' turn";
    left_call.m_waited_ticks = 1;
    EXPECT_TRUE(dos_termination_due(left_call, &running)) << "a tick in the child's code, a call left counted";
    TerminationMoment idle = moment(1, true, BIOS_CODE);
    idle.m_calls_under_way = 1;
    EXPECT_TRUE(dos_termination_due(idle, &running)) << "the idle call of the one input under way";
    idle.m_calls_under_way = 2;
    EXPECT_FALSE(dos_termination_may_ask(idle)) << "the idle call inside a further call";
    g_running = child;
    TerminationMoment at_call = moment(0, false, 0);
    at_call.m_at_call = true;
    EXPECT_TRUE(dos_termination_due(at_call, &running)) << "at a call of the child's own";
}

TEST(DosTermination, NeverEndsInsideAHardwareInterruptOrTheProgramsOwnCode)
{
    g_running = {CHILD_PSP, CHILD_PARAGRAPHS};
    // Otherwise the plain moment that ends the child, so the refusal comes from m_in_interrupt
    // alone, and m_at_call does not lift it.
    TerminationMoment in_handler = moment(0);
    in_handler.m_in_interrupt = true;
    EXPECT_FALSE(dos_termination_due(in_handler, &running)) << "a tick inside the child's keyboard handler";
    in_handler.m_at_call = true;
    EXPECT_FALSE(dos_termination_due(in_handler, &running)) << "a call from inside a handler";
    constexpr uint16_t OWN_CODE = OWN_PSP + 0x10;
    // The full wait would force the end for other code outside the block; a match with
    // m_own_segment still prevents it.
    TerminationMoment in_own_code = moment(0, false, OWN_CODE, FORCE_AFTER_TICKS);
    in_own_code.m_own_segment = OWN_CODE;
    EXPECT_FALSE(dos_termination_due(in_own_code, &running)) << "a tick inside the runner's hooks";
    in_own_code.m_at_call = true;
    EXPECT_TRUE(dos_termination_due(in_own_code, &running)) << "the hook itself, at the child's call";
}

TEST(DosTermination, AHookEndsTheChildOrHasTheKeyReadReturn)
{
    // DOS is busy in this moment, yet the verdict follows the second argument: true ends the
    // child, false has the key read answered.
    TerminationMoment pending = moment(1);
    EXPECT_EQ(dos_hook_verdict(pending, true), HookVerdict::end);
    EXPECT_EQ(dos_hook_verdict(pending, false), HookVerdict::answer_key) << "a key read inside DOS returns";
    TerminationMoment nothing = moment(0);
    nothing.m_pending = false;
    EXPECT_EQ(dos_hook_verdict(nothing, false), HookVerdict::go_on);
    TerminationMoment no_child = moment(0);
    // The request is still pending here, but without an executing child the hook lets the call go
    // on.
    no_child.m_child_executing = false;
    EXPECT_EQ(dos_hook_verdict(no_child, false), HookVerdict::go_on);
}

}  // namespace
