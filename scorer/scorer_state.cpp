// The scorer's state for one run: the checked access to its slots.
#include "scorer/scorer_state.h"

#include "common/run_time_stop.h"

String& ScorerState::result_line(int16_t slot)
{
    range_check(slot, 1, TASK_SLOTS);
    return m_result_lines[slot - 1];
}

uint8_t& ScorerState::slot_total(int16_t slot)
{
    range_check(slot, 1, TASK_SLOTS);
    return m_slot_totals[slot - 1];
}

uint8_t ScorerState::slot_total(int16_t slot) const
{
    range_check(slot, 1, TASK_SLOTS);
    return m_slot_totals[slot - 1];
}
