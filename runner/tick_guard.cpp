// The tick guard: the runner's handler on the timer tick, and its start and stop.
//
// Portable code: no operating-system calls here; the PC is reached through platform.h only.
#include "runner/tick_guard.h"

#include <limits>

#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/pc.h"
#include "platform/program.h"

namespace {

constexpr long double TICKS_PER_SECOND = 18.2L;
// The limit is the product in the coprocessor's extended precision, 18.2 held with a 64-bit
// mantissa; a compiler whose long double is narrower would round other products.
static_assert(std::numeric_limits<long double>::digits == 64, "the tick limit needs x87 extended precision");
// The countdown shows whole seconds of 18 ticks, every 18 ticks.
constexpr int32_t DISPLAY_PERIOD = 18;
constexpr uint8_t TERMINATED_RETURN_CODE = 1;
constexpr uint8_t COUNTDOWN_ATTRIBUTE = 0x4F;  // bright white on red
// Row 24, columns 78 (tens) and 79 (ones): character, then attribute.
constexpr uint16_t TENS_CELL = 0x0F9C;
constexpr uint16_t ONES_CELL = 0x0F9E;

// Shared with the tick handler, which runs asynchronously at any point of the main flow.
int32_t g_tick_limit = 0;
volatile int32_t g_ticks_left = 0;
volatile int32_t g_ticks_to_next_display = 0;
int32_t g_seconds_shown = 0;
platform::FarAddress g_previous_tick_handler = {};
volatile bool g_stopped = false;
uint8_t g_vector_snapshot[platform::INTERRUPT_TABLE_SIZE] = {};

void show_seconds(int32_t seconds)
{
    platform::video_store(ONES_CELL, static_cast<uint8_t>('0' + seconds % 10));
    platform::video_store(ONES_CELL + 1, COUNTDOWN_ATTRIBUTE);
    platform::video_store(TENS_CELL, static_cast<uint8_t>('0' + seconds / 10 % 10));
    platform::video_store(TENS_CELL + 1, COUNTDOWN_ATTRIBUTE);
}

}  // namespace

int32_t tick_limit_for(int32_t seconds)
{
    stop_cause().add("a limit of ").add_number(seconds).add(" seconds is more ticks than 32 bits hold");
    int32_t limit = round_to_int32(static_cast<long double>(seconds) * TICKS_PER_SECOND);
    stop_cause_clear();
    return limit;
}

int32_t tick_limit_for_milliseconds(uint32_t milliseconds)
{
    // 4294967295 ms is 78 million ticks: within 32 bits.
    int32_t limit = round_to_int32(static_cast<long double>(milliseconds) * TICKS_PER_SECOND / 1000.0L);
    return limit < 1 ? 1 : limit;
}

void tick_guard_start(int32_t seconds, uint32_t wall_ms)
{
    g_tick_limit = wall_ms != 0 ? tick_limit_for_milliseconds(wall_ms) : tick_limit_for(seconds);
    g_ticks_left = g_tick_limit;
    g_ticks_to_next_display = DISPLAY_PERIOD;
    // The snapshot comes before the handler is installed: its slot 08h holds the previous one.
    platform::interrupt_table_read(g_vector_snapshot);
    g_previous_tick_handler = platform::interrupt_vector_get(platform::TIMER_TICK_INTERRUPT);
    platform::interrupt_vector_set(
        platform::TIMER_TICK_INTERRUPT, platform::interrupt_handler_address(&tick_guard_on_tick));
    g_stopped = false;
}

int32_t tick_guard_stop()
{
    // Set first, so a tick that comes before the vector is back only chains.
    g_stopped = true;
    platform::interrupt_vector_set(platform::TIMER_TICK_INTERRUPT, g_previous_tick_handler);
    platform::interrupt_table_write(g_vector_snapshot);
    return g_tick_limit - g_ticks_left;
}

bool tick_guard_limit_used_up() { return g_ticks_left <= 0; }

void tick_guard_on_tick()
{
    // The previous handler runs on every tick and acknowledges it.
    platform::interrupt_call(g_previous_tick_handler);
    if (g_stopped)
        return;
    if (g_ticks_left <= 0) {
        g_stopped = true;
        platform::program_terminate(TERMINATED_RETURN_CODE);
        return;
    }
    if (g_ticks_to_next_display == 0) {
        g_ticks_to_next_display = DISPLAY_PERIOD;
        g_seconds_shown = g_ticks_left / DISPLAY_PERIOD;
        show_seconds(g_seconds_shown);
    }
    g_ticks_left = g_ticks_left - 1;
    g_ticks_to_next_display = g_ticks_to_next_display - 1;
}
