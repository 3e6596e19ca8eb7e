// The scoreboard file "TEMP": three slot totals, then three result lines.
#pragma once

#include "scorer/scorer_state.h"

/// Reads "TEMP" into the run's slot totals and result lines. A missing file is an empty scoreboard;
/// a file that cannot be opened or read, or whose totals are no numbers, is a run-time stop
/// with that code, and a total outside 0..255 is run-time stop 201.
void scoreboard_load(ScorerState& run);

/// Writes the slot totals and result lines anew (common/file_anew.h: through "TEMP.$$$",
/// flushed to the disk, renamed over "TEMP"; a TEMP that is a link is saved where it leads),
/// so that a failed save, a crash or a power loss leaves the old scoreboard whole. A failure
/// is a run-time stop with its code, and no new file is left behind.
void scoreboard_save(ScorerState& run);
