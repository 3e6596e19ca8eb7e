// The profit checker: the claimed optimum and the contestant's allocation, valued from the
// profit table "PROFIT.DAT".
#pragma once

#include "scorer/scorer_state.h"

/// Judges the run's open output and answer files of the task "profit" and appends the
/// per-test mark "(" value mark "+" allocation mark ")" to the result line of its slot.
void profit_check(ScorerState& run);
