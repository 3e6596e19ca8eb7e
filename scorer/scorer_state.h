// The scorer's state for one run: global, zero at start, owned by the scoring run and changed
// by the checkers.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "common/text_file.h"

inline constexpr int16_t TASK_SLOTS = 3;

extern String g_task_name;
extern String g_test_text;
extern String g_mark_text;
extern String g_answer_directory;
extern int16_t g_task_slot;
extern int16_t g_test_number;
extern String g_result_lines[TASK_SLOTS];
extern uint8_t g_slot_totals[TASK_SLOTS];
extern TextFile g_output_file;
/// Used in turn to read the scoreboard file, to read the answer file and to write the
/// scoreboard file.
extern TextFile g_scoreboard_and_answer_file;

/// The result line of task slot 1..3; another slot is run-time stop 201.
String& result_line(int16_t slot);

/// The slot total of task slot 1..3; another slot is run-time stop 201.
uint8_t& slot_total(int16_t slot);

/// Zero and empty again, as at program start (for in-process runs).
void scorer_state_reset();
