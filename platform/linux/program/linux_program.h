// The child program on Linux: what the other files of the layer need of it.
#pragma once

/// Ends everything the last child left: its box, or without one every process it started,
/// also those that left for a session or process group of their own, and daemons; waits until
/// none is left. Async-signal-safe; does nothing when nothing is left.
void linux_program_end_everything();

/// Lets go of what the last run still holds once it is reported: reaps its keeper, which ends
/// by itself once it has reported the box empty, and removes the run's group. The next run and
/// this program's exit call it. Async-signal-safe; does nothing when nothing is held.
void linux_program_release();
