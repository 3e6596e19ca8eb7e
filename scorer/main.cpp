// The scorer program: judges one test and keeps the scoreboard.
#include "common/platform/platform.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "scorer/scoring_run.h"

void program_entry()
{
    runtime_start();
    stop_cause_program("scorer");
    halt(scoring_run());
}
