// The scoring run: one test of one task, from the scoreboard's load to its save.
#pragma once

#include <cstdint>

#include "scorer/scorer_state.h"

/// Judges the test that the environment names and rewrites the scoreboard file, in run (as
/// constructed: zero and empty); returns the exit status (0), or ends the program with a
/// run-time stop.
uint8_t scoring_run(ScorerState& run);
