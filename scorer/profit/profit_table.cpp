// The profit table and its file "PROFIT.DAT".
#include "scorer/profit/profit_table.h"

#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "common/text_file.h"
#include "scorer/file_failure_stop.h"

namespace {

constexpr char PROFIT_TABLE_NAME[] = "PROFIT.DAT";

// Item 1..101 by level 0..101.
uint16_t g_profit_table[PROFIT_ITEMS][PROFIT_LEVELS + 1];

TextFile g_profit_table_file;

// A table whose file ends before a number it calls for would judge with zeros in its place.
bool g_table_short = false;

int32_t read_value(TextFile& file)
{
    if (!text_skip_to_token(file))
        g_table_short = true;
    return text_read_number(file);
}

int16_t read_count(TextFile& file, StringView what)
{
    int32_t count = read_value(file);
    if (count < -32768 || count > 32767) {
        stop_cause().add("PROFIT.DAT is not a profit table: its ").add(what).add(" is outside -32768..32767");
        stop_here(STOP_RANGE);
    }
    return static_cast<int16_t>(count);
}

// The file's own failures name it; a code still pending from the output or the answer file
// names that file.
[[gnu::noinline]] void stop_on_table_failure(const ScorerState& run, const TextFile& table, bool opened)
{
    const TextFile* failed = io_error_file();
    uint16_t code = io_error_take();
    if (code == 0)
        return;
    if (failed != &table)
        file_failure_stop(run, code, failed, "read");
    DiagnosticLine& line = stop_cause();
    if (code == platform::INVALID_NUMBER)
        line.add("PROFIT.DAT is not a profit table: bad number (").add_number(code).add(")");
    else
        line.add(opened ? "cannot read PROFIT.DAT: " : "cannot open PROFIT.DAT: ").add_code(code);
    run_time_stop(code, __builtin_return_address(0));
}

}  // namespace

uint16_t& profit_entry(int32_t item, int32_t level)
{
    range_check(item, 1, PROFIT_ITEMS);
    range_check(level, 0, PROFIT_LEVELS);
    return g_profit_table[item - 1][level];
}

int16_t profit_table_load(const ScorerState& run)
{
    // Zero, as at program start, also where one process judges more than one run.
    for (auto& levels : g_profit_table)
        for (uint16_t& entry : levels)
            entry = 0;
    TextFile& file = g_profit_table_file;
    text_assign(file, PROFIT_TABLE_NAME);
    text_open_read(file);
    // A file that never opened is not closed: the close would put its own code (103) in place
    // of the open's, and the open's code is the one the run stops with.
    bool opened = file.m_state == TextFileState::input;
    g_table_short = false;

    int16_t level_count = read_count(file, "level count");
    int16_t item_count = read_count(file, "item count");
    bool counts_short = g_table_short;
    text_skip_line(file);

    // The entry index check stops an item count above 101 here, before any value is read.
    stop_cause().add("PROFIT.DAT has more than 101 items: ").add_number(item_count);
    for (int32_t item = 1; item <= item_count; ++item)
        profit_entry(item, 0) = 0;
    // A level count above 101 stops at the store of level 102's first value.
    stop_cause().add("PROFIT.DAT has more than 101 levels: ").add_number(level_count);
    for (int32_t level = 1; level <= level_count; ++level) {
        for (int32_t item = 1; item <= item_count; ++item) {
            int32_t value = read_value(file);
            if (value < 0 || value > 65535) {
                stop_cause()
                    .add("PROFIT.DAT is not a profit table: a profit outside 0..65535 at level ")
                    .add_number(level)
                    .add(", item ")
                    .add_number(item);
                stop_here(STOP_RANGE);
            }
            profit_entry(item, level) = static_cast<uint16_t>(value);
        }
    }
    stop_cause_clear();

    if (opened)
        text_close(file);
    // A table that is missing, unreadable or not all numbers would read as zeros, and zeros
    // could earn the allocation mark: the run stops instead, before the save.
    stop_on_table_failure(run, file, opened);
    if (g_table_short) {
        stop_cause()
            .add(counts_short ? StringView("PROFIT.DAT ends before its level and item counts (")
                              : StringView("PROFIT.DAT ends before its last value ("))
            .add_number(platform::DISK_READ_ERROR)
            .add(")");
        stop_here(platform::DISK_READ_ERROR);
    }
    return item_count;
}
