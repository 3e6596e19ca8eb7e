// The runner's main flow: the command line, the child's run under the tick guard, the run log.
//
// Portable code: no operating-system calls here.
#include "runner/runner_main.h"

#include "common/diagnostic.h"
#include "common/numbers.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "platform/program.h"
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

// Without a tick no limit could be kept: the runner stops before anything starts.
void tick_clock_start()
{
    uint16_t code = platform::tick_clock_start();
    if (code == 0)
        return;
    stop_cause().add("cannot start the tick clock, so no time limit could be kept: ").add_code(code);
    stop_here(code);
}

// The TIME argument, in a frame of its own: the run's frame holds the request and its end.
// False, with its error line written, when it is not a number.
bool time_read(int32_t& seconds)
{
    String time_text = command_argument(1);
    Conversion conversion = text_to_number(time_text.view());
    if (conversion.m_error_position != 0) {
        write_time_error(time_text.view());
        return false;
    }
    seconds = conversion.m_value;
    return true;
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
    int32_t seconds = 0;
    if (!time_read(seconds))
        return EXIT_WRONG_VALUE;
    platform::ProgramRequest request = {};
    uint32_t wall_ms = 0;
    if (!child_limits_read(request.m_limits, wall_ms))
        return EXIT_WRONG_VALUE;
    child_user_read(request.m_user);
    if (!child_box_read(request.m_box))
        return EXIT_WRONG_VALUE;
    // The child path goes to the platform as given, uncut: one too long to be a path there
    // fails to start rather than naming another program.
    const char* child_path = platform::argument(2);
    String tail = child_command_tail();
    request.m_path = child_path;
    request.m_tail = tail.data();
    request.m_tail_length = tail.length();

    tick_clock_start();
    platform::terminal_save();
    tick_guard_start(seconds, wall_ms);
    platform::ProgramEnd end = platform::program_run(request);
    int32_t elapsed_ticks = tick_guard_stop();
    // What a program that stays resident means elsewhere: processes the child left running,
    // ended once the ticks no longer count; then the terminal as the run found it.
    platform::program_end_leftovers(end);
    platform::terminal_restore();
    uint16_t start_error = end.m_kind == platform::ProgramEndKind::not_started ? end.m_start_error : 0;
    if (start_error == platform::BOX_INCOMPLETE)
        child_box_stop(end);
    if (start_error != 0)
        write_start_failure(child_path, start_error);

    run_log_append(elapsed_ticks);
    run_report_write(end,
        RunFacts{StringView::of_terminated(child_path), elapsed_ticks, tick_guard_limit_used_up(), request.m_limits});
    return EXIT_OK;
}
