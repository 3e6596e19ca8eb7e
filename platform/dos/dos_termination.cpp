// When a termination that the tick handler asked for may end the child.
#include "platform/dos/dos_termination.h"

bool dos_is_free(uint8_t in_dos, bool from_idle)
{
    // DOS calls INT 28h while a character input waits, with that one call under way; other
    // DOS calls can be made there.
    return in_dos == 0 || (from_idle && in_dos == 1);
}

namespace {

bool dos_is_free_now(const TerminationMoment& moment)
{
    return !moment.m_in_interrupt && moment.m_critical_error == 0 && dos_is_free(moment.m_in_dos, moment.m_from_idle);
}

bool dos_calls_done(const TerminationMoment& moment)
{
    // At the idle call the child's character input is under way through the hooks.
    return moment.m_calls_under_way <= (moment.m_from_idle ? 1 : 0);
}

}  // namespace

bool dos_termination_may_ask(const TerminationMoment& moment)
{
    if (!moment.m_pending || !moment.m_child_executing || !dos_is_free_now(moment))
        return false;
    bool at_safe_point = moment.m_from_idle || moment.m_at_call;
    if (at_safe_point && !dos_calls_done(moment))
        return false;
    return at_safe_point || moment.m_own_segment == 0 || moment.m_interrupted_segment != moment.m_own_segment;
}

bool dos_termination_due_for(const TerminationMoment& moment, RunningProgram program)
{
    if (program.m_psp == moment.m_own_psp)
        return false;
    if (moment.m_from_idle || moment.m_at_call)
        return true;
    uint32_t segment = moment.m_interrupted_segment;
    // With a call counted under way, the hooks get a tick to end the child at its return (a
    // key read inside it gets a CR): an end from inside a call that is still under way would
    // leave DOS in it.
    if (segment >= program.m_psp && segment < static_cast<uint32_t>(program.m_psp) + program.m_paragraphs)
        return dos_calls_done(moment) || moment.m_waited_ticks >= 1;
    return moment.m_waited_ticks >= FORCE_AFTER_TICKS && dos_calls_done(moment);
}

bool dos_termination_due(const TerminationMoment& moment, RunningProgram (*running)())
{
    return dos_termination_may_ask(moment) && dos_termination_due_for(moment, running());
}

HookVerdict dos_hook_verdict(const TerminationMoment& moment, bool end_due)
{
    if (end_due)
        return HookVerdict::end;
    if (moment.m_pending && moment.m_child_executing)
        return HookVerdict::answer_key;
    return HookVerdict::go_on;
}
