// The controlling terminal on Linux: the countdown corner, and what a run could change of the
// terminal and of the standard handles' open files put back after it.
#pragma once

#include <cstdint>

/// Draws the two corner cells (character, attribute, character, attribute) at the bottom-right
/// corner of the controlling terminal opened by linux_terminal_save(), putting the cursor and
/// colours back afterwards. Never waits: what the terminal does not take now is written before
/// the next drawing, which is left out until then. Safe inside the tick signal. Before the first
/// linux_terminal_save(), or without a controlling terminal, nothing happens.
void linux_terminal_draw_corner(const uint8_t cells[4]);

/// Opens the controlling terminal the first time, and notes its settings, foreground process
/// group, window size and exclusive mode, and the status flags of the open files behind
/// descriptors 0 to 2, for linux_terminal_restore().
void linux_terminal_save();

/// Puts back what was noted where it changed since, lets terminal output flow, and discards
/// the terminal's input that the run left unread. Nothing
/// before the first linux_terminal_save(). Async-signal-safe.
void linux_terminal_restore();
