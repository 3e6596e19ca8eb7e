// The scorer program: judges one test and keeps the scoreboard.
#include "common/platform/platform.h"
#include "common/run_time_stop.h"
#include "scorer/scoring_run.h"

void program_entry()
{
    runtime_start();
    halt(scoring_run());
}
