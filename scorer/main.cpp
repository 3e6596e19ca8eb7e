// The scorer program: judges one test and keeps the scoreboard.
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/files.h"
#include "scorer/scoring_run.h"

void program_entry()
{
    runtime_start();
    stop_cause_program("scorer");
    // Static storage, not DOS's small stack; made anew for every run, as the program's start
    // makes it, where one process judges more than one (the tests on the fake platform).
    static ScorerState run;
    run = ScorerState{};
    halt(scoring_run(run));
}
