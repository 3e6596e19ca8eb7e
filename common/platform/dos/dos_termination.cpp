// When a termination that the tick handler asked for may end the child.
#include "common/platform/dos/dos_termination.h"

bool dos_is_free(uint8_t in_dos, bool from_idle)
{
    // DOS calls INT 28h while a character input waits, with that one call under way; other
    // DOS calls can be made there.
    return in_dos == 0 || (from_idle && in_dos == 1);
}

bool dos_termination_due(const TerminationMoment& moment, RunningProgram (*running)())
{
    if (!moment.m_pending || !moment.m_child_executing)
        return false;
    if (!dos_is_free(moment.m_in_dos, moment.m_from_idle))
        return false;
    RunningProgram program = running();
    if (program.m_psp == moment.m_own_psp)
        return false;
    if (moment.m_from_idle || moment.m_waited_ticks >= FORCE_AFTER_TICKS)
        return true;
    uint32_t segment = moment.m_interrupted_segment;
    return segment >= program.m_psp && segment < static_cast<uint32_t>(program.m_psp) + program.m_paragraphs;
}

bool dos_wake_by_key_due(uint16_t waited_ticks, bool key_buffer_empty)
{
    return waited_ticks == WAKE_AFTER_TICKS && key_buffer_empty;
}
