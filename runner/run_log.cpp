// The run log "Hourvane.Txt": one line of elapsed ticks appended per run.
//
// Portable code: no operating-system calls here.
#include "runner/run_log.h"

#include "common/run_time_stop.h"
#include "common/text_file.h"

namespace {

TextFile g_run_log;

}  // namespace

void run_log_append(int32_t elapsed_ticks)
{
    text_assign(g_run_log, "Hourvane.Txt");
    // Opened for reading only to learn whether it exists.
    text_open_read(g_run_log);
    if (io_error_take() == 0)
        text_open_append(g_run_log);
    else
        text_create(g_run_log);
    text_write_number(g_run_log, elapsed_ticks);
    text_write_line_end(g_run_log);
    io_error_check();
    text_close(g_run_log);
    io_error_check();
}
