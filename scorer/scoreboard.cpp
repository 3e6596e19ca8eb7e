// The scoreboard file "TEMP": its load and its save.
#include "scorer/scoreboard.h"

#include "common/file_anew.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "common/text_file.h"
#include "platform/files.h"
#include "scorer/scorer_state.h"

namespace {

constexpr char SCOREBOARD_NAME[] = "TEMP";

// Where the load stands, so that a total that is not one can be named by its line.
struct LinePlace {
    uint16_t m_line = 1;
    bool m_after_cr = false;
};

// Passes over the blanks in front of the next total, as number read would, counting the line
// ends among them.
void skip_blanks_counting_lines(TextFile& file, LinePlace& place)
{
    bool lone_line_feed_ends = platform::lone_line_feed_ends_line();
    for (;;) {
        StringView bytes = text_buffered(file);
        uint8_t at = 0;
        while (at < bytes.m_length) {
            uint8_t byte = static_cast<uint8_t>(bytes.m_data[at]);
            if (byte > ' ' || byte == static_cast<uint8_t>(END_MARK))
                break;
            if (byte == '\r' || (byte == '\n' && lone_line_feed_ends && !place.m_after_cr))
                ++place.m_line;
            place.m_after_cr = byte == '\r';
            ++at;
        }
        text_consume(file, at);
        if (bytes.m_length == 0 || at < bytes.m_length)
            return;
    }
}

[[gnu::noinline]] void stop_reading_scoreboard(uint16_t code)
{
    stop_cause().add("cannot read TEMP: ").add_code(code);
    run_time_stop(code, __builtin_return_address(0));
}

int32_t read_total(TextFile& file, LinePlace& place)
{
    skip_blanks_counting_lines(file, place);
    place.m_after_cr = false;
    int32_t total = text_read_number(file);
    uint16_t code = io_error_take();
    if (code == platform::INVALID_NUMBER) {
        stop_cause()
            .add("TEMP is not a scoreboard: bad number on line ")
            .add_number(place.m_line)
            .add(" (")
            .add_number(code)
            .add(")");
        stop_here(code);
    }
    if (code != 0)
        stop_reading_scoreboard(code);
    if (total < 0 || total > 255) {
        stop_cause().add("TEMP is not a scoreboard: a total outside 0..255 on line ").add_number(place.m_line);
        stop_here(STOP_RANGE);
    }
    return total;
}

}  // namespace

void scoreboard_load(ScorerState& run)
{
    TextFile& file = run.m_scoreboard_and_answer_file;
    // A save that was ended between removing TEMP and renaming the new board (DOS) left it
    // under its temporary name.
    text_recover_anew(SCOREBOARD_NAME);
    text_assign(file, SCOREBOARD_NAME);
    text_open_read(file);
    uint16_t code = io_error_take();
    if (code == platform::FILE_NOT_FOUND)
        return;
    if (code != 0) {
        stop_cause().add("cannot open TEMP: ").add_code(code);
        stop_here(code);
    }

    LinePlace place;
    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot)
        run.slot_total(slot) = static_cast<uint8_t>(read_total(file, place));
    text_skip_line(file);
    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot) {
        run.result_line(slot) = text_read_string(file);
        text_skip_line(file);
    }
    text_close(file);
    if (uint16_t failure = io_error_take())
        stop_reading_scoreboard(failure);
}

void scoreboard_save(ScorerState& run)
{
    // A code left pending by the run would survive the create (a successful open keeps it)
    // and be taken for a failure of the save; the save judges only its own operations.
    io_error_take();
    TextFile& file = run.m_scoreboard_and_answer_file;
    // Written anew through "TEMP.$$$": a failure or a crash at any point leaves the old board.
    text_create_anew(file, SCOREBOARD_NAME, platform::NameLookup::any_case);
    if (uint16_t code = io_error_take()) {
        add_file_name(stop_cause().add("cannot create "), StringView::of_terminated(file.m_name))
            .add(": ")
            .add_code(code);
        stop_here(code);
    }
    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot) {
        if (slot > 1)
            text_write_char(file, ' ');
        text_write_number(file, run.slot_total(slot));
    }
    text_write_line_end(file);
    for (int16_t slot = 1; slot <= TASK_SLOTS; ++slot) {
        text_write_string(file, run.result_line(slot).view());
        text_write_line_end(file);
    }
    if (uint16_t code = text_commit_anew(file)) {
        stop_cause().add("cannot save TEMP: ").add_code(code);
        stop_here(code);
    }
}
