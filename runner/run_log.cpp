// The run log "Hourvane.Txt": one line of elapsed ticks appended per run.
//
// Portable code: no operating-system calls here.
#include "runner/run_log.h"

#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "common/text_file.h"
#include "platform/files.h"

namespace {

constexpr char RUN_LOG_NAME[] = "Hourvane.Txt";

TextFile g_run_log;

// The run-time stop of the error check, with the words of what failed.
[[gnu::noinline]] void check_run_log(StringView action)
{
    if (uint16_t code = io_error_take()) {
        stop_cause().add(action).add(RUN_LOG_NAME).add(": ").add_code(code);
        run_time_stop(code, __builtin_return_address(0));
    }
}

}  // namespace

void run_log_append(int32_t elapsed_ticks)
{
    // Runners logging in one directory at once would tear each other's lines.
    platform::directory_lock();
    text_assign(g_run_log, RUN_LOG_NAME);
    // Opened for reading only to learn whether it exists. Only a missing log is created: one
    // that exists but cannot be read (a device such as /dev/null, a write-only file) is
    // appended to, never truncated.
    text_open_read(g_run_log);
    bool exists = io_error_take() != platform::FILE_NOT_FOUND;
    if (exists)
        text_open_append(g_run_log);
    else
        text_create(g_run_log);
    StringView action = exists ? StringView("cannot append to ") : StringView("cannot create ");
    check_run_log(action);
    // The line goes in whole or not at all: half a number left by a full disk would join the
    // next run's line.
    uint32_t before = text_output_position(g_run_log);
    text_write_number(g_run_log, elapsed_ticks);
    text_write_line_end(g_run_log);
    text_write_out(g_run_log);
    if (uint16_t code = io_error_take()) {
        text_cut_back(g_run_log, before);
        io_error_set(code);
    }
    check_run_log(action);
    text_close(g_run_log);
    check_run_log(action);
    platform::directory_unlock();
}
