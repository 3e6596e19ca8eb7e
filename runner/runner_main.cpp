// The runner's main flow: the command line, the child's run under the tick guard, the run log.
//
// Portable code: no operating-system calls here.
#include "runner/runner_main.h"

#include "common/diagnostic.h"
#include "common/numbers.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/platform.h"
#include "reports/run_report.h"
#include "runner/child_box.h"
#include "runner/child_limits.h"
#include "runner/child_user.h"
#include "runner/command_line.h"
#include "runner/console_texts.h"
#include "runner/run_log.h"
#include "runner/tick_guard.h"

namespace {

constexpr uint8_t EXIT_OK = 0;
// A TIME argument or a limit that is not a number.
constexpr uint8_t EXIT_WRONG_VALUE = 1;

String g_child_command_tail;

// Without a tick no limit could be kept: the runner stops before anything starts.
void tick_clock_start()
{
    uint16_t code = platform::tick_clock_start();
    if (code == 0)
        return;
    stop_cause().add("cannot start the tick clock, so no time limit could be kept: ").add_code(code);
    stop_here(code);
}

// A failed start is logged like any run; the line says why, for the person at the script.
void write_start_failure(const char* child_path, uint16_t code)
{
    DiagnosticLine line("Hourvane");
    diagnostic_write(add_start_failure(line, StringView::of_terminated(child_path), code));
}

}  // namespace

uint8_t runner_main()
{
    if (!platform::numeric_coprocessor_present()) {
        write_coprocessor_required();
        return EXIT_BREAK;
    }
    uint16_t count = platform::argument_count();
    if (count < 2) {
        write_banner();
        if (count == 0)
            write_usage();
        return EXIT_OK;
    }
    String time_text = command_argument(1);
    Conversion seconds = text_to_number(time_text.view());
    if (seconds.m_error_position != 0) {
        write_time_error(time_text.view());
        return EXIT_WRONG_VALUE;
    }
    ChildLimits limits;
    if (!child_limits_read(limits))
        return EXIT_WRONG_VALUE;
    child_user_read();
    if (!child_box_read())
        return EXIT_WRONG_VALUE;
    // The child path goes to the platform as given, uncut: one too long to be a path there
    // fails to start rather than naming another program.
    const char* child_path = platform::argument(2);
    g_child_command_tail = child_command_tail();

    tick_clock_start();
    platform::terminal_save();
    tick_guard_start(seconds.m_value);
    uint16_t start_error
        = platform::program_execute(child_path, g_child_command_tail.data(), g_child_command_tail.length());
    int32_t elapsed_ticks = tick_guard_stop();
    // What a program that stays resident means elsewhere: processes the child left running,
    // ended once the ticks no longer count; then the terminal as the run found it.
    platform::program_end_leftovers();
    platform::terminal_restore();
    if (start_error == platform::BOX_INCOMPLETE)
        child_box_stop();
    if (start_error != 0)
        write_start_failure(child_path, start_error);

    run_log_append(elapsed_ticks);
    run_report_write(
        RunFacts{StringView::of_terminated(child_path), elapsed_ticks, tick_guard_limit_used_up(), limits});
    return EXIT_OK;
}
