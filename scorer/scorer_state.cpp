// The scorer's state for one run.
#include "scorer/scorer_state.h"

#include "common/run_time_stop.h"
#include "scorer/profit_table.h"

String g_task_name;
String g_test_text;
String g_mark_text;
String g_answer_directory;
int16_t g_task_slot = 0;
int16_t g_test_number = 0;
String g_result_lines[TASK_SLOTS];
uint8_t g_slot_totals[TASK_SLOTS];
TextFile g_output_file;
TextFile g_scoreboard_and_answer_file;

String& result_line(int16_t slot)
{
    range_check(slot, 1, TASK_SLOTS);
    return g_result_lines[slot - 1];
}

uint8_t& slot_total(int16_t slot)
{
    range_check(slot, 1, TASK_SLOTS);
    return g_slot_totals[slot - 1];
}

void scorer_state_reset()
{
    g_task_name.clear();
    g_test_text.clear();
    g_mark_text.clear();
    g_answer_directory.clear();
    g_task_slot = 0;
    g_test_number = 0;
    for (int16_t slot = 0; slot < TASK_SLOTS; ++slot) {
        g_result_lines[slot].clear();
        g_slot_totals[slot] = 0;
    }
    g_output_file = TextFile {};
    g_scoreboard_and_answer_file = TextFile {};
    profit_table_reset();
}
