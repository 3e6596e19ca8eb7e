// The runner program: runs a child program under a time limit and logs the ticks it took.
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/files.h"
#include "runner/runner_main.h"

void program_entry()
{
    runtime_start();
    stop_cause_program("Hourvane");
    halt(runner_main());
}
