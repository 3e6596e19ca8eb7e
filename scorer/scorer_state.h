// The scorer's state for one run: what the scoring run reads and decides, the scoreboard's
// values and its two text files. The scoring run owns it and hands it by reference to the
// scoreboard, the checkers and the test report.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "common/text_file.h"

inline constexpr int16_t TASK_SLOTS = 3;

/// Zero and empty as it is constructed, as the scorer's state is at program start. Large (two
/// text files): kept in static storage, not on DOS's small stack.
struct ScorerState {
    String m_task_name;
    String m_test_text;
    String m_mark_text;
    String m_answer_directory;
    int16_t m_task_slot = 0;
    int16_t m_test_number = 0;
    String m_result_lines[TASK_SLOTS];
    uint8_t m_slot_totals[TASK_SLOTS] = {};
    TextFile m_output_file;
    /// Used in turn to read the scoreboard file, to read the answer file and to write the
    /// scoreboard file.
    TextFile m_scoreboard_and_answer_file;

    /// The result line of task slot 1..3; another slot is run-time stop 201.
    String& result_line(int16_t slot);

    /// The slot total of task slot 1..3; another slot is run-time stop 201.
    uint8_t& slot_total(int16_t slot);
    uint8_t slot_total(int16_t slot) const;
};
