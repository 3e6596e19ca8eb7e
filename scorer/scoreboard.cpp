// The scoreboard file "TEMP": its load and its save.
#include "scorer/scoreboard.h"

#include "common/platform/platform.h"
#include "common/run_time_stop.h"
#include "common/text_file.h"
#include "scorer/scorer_state.h"

namespace {

constexpr char SCOREBOARD_NAME[] = "TEMP";
// The new scoreboard is written here first; the rename over "TEMP" is the commit.
constexpr char NEW_SCOREBOARD_NAME[] = "TEMP.$$$";

// The stop is reported where the save failed, not here.
[[gnu::noinline]] void discard_new_scoreboard_and_stop(uint16_t code)
{
    platform::file_remove(NEW_SCOREBOARD_NAME);
    run_time_stop(code, __builtin_return_address(0));
}

}  // namespace

void scoreboard_load()
{
    TextFile& file = g_scoreboard_and_answer_file;
    text_assign(file, SCOREBOARD_NAME);
    text_open_read(file);
    uint16_t code = io_error_take();
    if (code == platform::FILE_NOT_FOUND)
        return;
    if (code != 0)
        stop_here(code);

    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot) {
        int32_t total = text_read_number(file);
        range_check(total, 0, 255);
        slot_total(slot) = static_cast<uint8_t>(total);
    }
    text_skip_line(file);
    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot) {
        result_line(slot) = text_read_string(file);
        text_skip_line(file);
    }
    text_close(file);
    io_error_check();
}

void scoreboard_save()
{
    // A code left pending by the run would survive the create (a successful open keeps it)
    // and be taken for a failure of the save; the save judges only its own operations.
    io_error_take();
    TextFile& file = g_scoreboard_and_answer_file;
    text_assign(file, NEW_SCOREBOARD_NAME);
    text_create(file);
    io_error_check();
    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot) {
        if (slot > 1)
            text_write_char(file, ' ');
        text_write_number(file, slot_total(slot));
    }
    text_write_line_end(file);
    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot) {
        text_write_string(file, result_line(slot).view());
        text_write_line_end(file);
    }
    text_close(file);
    if (uint16_t code = io_error_take())
        discard_new_scoreboard_and_stop(code);
    if (uint16_t code = platform::file_rename(NEW_SCOREBOARD_NAME, SCOREBOARD_NAME))
        discard_new_scoreboard_and_stop(code);
}
