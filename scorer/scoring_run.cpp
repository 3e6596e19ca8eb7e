// The scoring run.
#include "scorer/scoring_run.h"

#include "common/file_anew.h"

#include "common/environment.h"
#include "common/numbers.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "common/text_file.h"
#include "platform/files.h"
#include "reports/test_report.h"
#include "scorer/exact_match.h"
#include "scorer/file_failure_stop.h"
#include "scorer/profit/profit_check.h"
#include "scorer/scoreboard.h"
#include "scorer/scorer_state.h"

namespace {

// A file name joined from the environment's values, kept whole past 255 characters, so that
// the text file refuses a name too long for it instead of opening its first 255 characters,
// which can name another file.
// Global, not on the stack: DOS gives the scorer a small one. One name is joined at a time.
struct JoinedName {
    char m_bytes[4 * 256] = {};
    uint16_t m_length = 0;

    JoinedName& start()
    {
        m_length = 0;
        return *this;
    }
    JoinedName& add(StringView part)
    {
        __builtin_memcpy(m_bytes + m_length, part.m_data, part.m_length);
        m_length = static_cast<uint16_t>(m_length + part.m_length);
        return *this;
    }
    StringView view() const { return StringView(m_bytes, m_length); }
};

JoinedName g_joined_name;

int16_t slot_of_task(const String& task_name)
{
    if (task_name.length() < 3)
        return 0;
    switch (task_name[2]) {
    case 'o': return 1;
    case 's': return 2;
    case 'g': return 3;
    default: return 0;
    }
}

// The task name chooses the line of TEMP the test is written on; one that chooses none stops
// the run where TASK is read.
void choose_task_slot(ScorerState& run)
{
    run.m_task_slot = slot_of_task(run.m_task_name);
    if (run.m_task_slot != 0)
        return;
    DiagnosticLine& cause = stop_cause();
    if (run.m_task_name.length() == 0)
        cause.add("TASK is not set");
    else
        cause.add("TASK ")
            .add(run.m_task_name.view())
            .add(" chooses no line of TEMP: its third letter is not o, s or g");
    stop_here(STOP_RANGE);
}

void append_test_separator(ScorerState& run)
{
    String& line = run.result_line(run.m_task_slot);
    if (run.m_test_number == 1) {
        line.clear();
        return;
    }
    // The remainder keeps the sign of the test number: only 11, 21, 31, ... get the blank.
    if (run.m_test_number % 10 == 1)
        line.append(' ');
    line.append('+');
}

// A mark is written into a result line: a line end or an end mark in it would tear the
// scoreboard at the next load. The task "profit" writes marks of its own.
void check_mark_text(const ScorerState& run)
{
    if (run.m_task_name == StringView("profit"))
        return;
    const String& mark_text = run.m_mark_text;
    for (uint8_t at = 0; at < mark_text.length(); ++at) {
        char character = mark_text[at];
        if (character == '\r' || character == '\n' || character == END_MARK) {
            stop_cause().add("MARK holds a line end or byte 26, which TEMP cannot hold");
            stop_here(STOP_RANGE);
        }
    }
}

}  // namespace

uint8_t scoring_run(ScorerState& run)
{
    // A judge that puts the whole work folder on the disk once asks for no flush per test.
    text_anew_durable(environment_value("SCORER_NO_SYNC").length() == 0);
    test_report_start();
    // Scorers judging in one directory at once would each load the same board and save over
    // each other's result: from the load to the save the directory is this run's.
    platform::directory_lock();
    scoreboard_load(run);

    run.m_task_name = environment_value("task");
    run.m_test_text = environment_value("No");
    run.m_mark_text = environment_value("mark");
    run.m_answer_directory = environment_value("res");
    test_report_task(run);
    choose_task_slot(run);

    TextFile& output = run.m_output_file;
    text_assign(output, g_joined_name.start().add(run.m_task_name.view()).add(".res").view());
    // The output is the contestant's own file: a link to the answer would score the answer.
    text_open_read_no_link(output);
    bool output_opened = io_error_take() == 0;

    int32_t test_number = text_to_number(run.m_test_text.view()).m_value;
    stop_cause().add("NO is outside -32768..32767: ").add(run.m_test_text.view());
    range_check(test_number, -32768, 32767);
    stop_cause_clear();
    run.m_test_number = static_cast<int16_t>(test_number);
    check_mark_text(run);
    test_report_test(run);

    append_test_separator(run);
    test_report_slot(run);

    if (!output_opened) {
        // No output file: the test scores nothing, and no answer is looked at.
        run.result_line(run.m_task_slot).append('0');
        test_report_missing_output();
    } else {
        TextFile& answer = run.m_scoreboard_and_answer_file;
        g_joined_name.start().add(run.m_answer_directory.view()).add("\\").add(run.m_task_name.view()).add(".r");
        text_assign(answer, g_joined_name.add(run.m_test_text.view()).view());
        text_open_read(answer);
        file_failure_check(run, "open");

        if (run.m_task_name == StringView("profit"))
            profit_check(run);
        else
            exact_match_check(run);
        file_failure_check(run, "read");
        text_close(output);
        text_close(answer);
        file_failure_check(run, "close");
    }

    scoreboard_save(run);
    test_report_finish(run);
    platform::directory_unlock();
    return 0;
}
