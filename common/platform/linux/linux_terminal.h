// The controlling terminal on Linux: the countdown corner, and its settings kept across a run.
#pragma once

#include <cstdint>

/// Draws the two corner cells (character, attribute, character, attribute) at the bottom-right
/// corner of the controlling terminal, putting the cursor and colours back afterwards. Safe
/// inside the tick signal. Without a controlling terminal, nothing happens.
void linux_terminal_draw_corner(const uint8_t cells[4]);

/// Notes the controlling terminal's settings and its foreground process group, for
/// linux_terminal_restore().
void linux_terminal_save();

/// Puts the noted settings and foreground group back when they have changed since.
/// Async-signal-safe.
void linux_terminal_restore();
