// The small PC that the Linux platform layer keeps in memory: what its files share, and the
// hooks through which tests raise ticks by hand and look at the machine's state.
#pragma once

#include <cstdint>

// --- linux_pc.cpp: vector table, BIOS tick handler, video memory ---------------------------

/// Raises count timer ticks one after the other, each dispatched through vector 08h as the
/// hardware does, then draws the countdown corner if its cells changed.
void linux_raise_ticks(uint32_t count);

/// The BIOS tick count: one more for every tick that reached the BIOS tick handler.
uint32_t linux_bios_tick_count();

/// The 4000 bytes of colour text video memory.
const uint8_t* linux_video_memory();

/// Real ticks stay off and nothing is drawn on the terminal: the test raises every tick itself
/// and reads video memory directly. Call before the first PC service.
void linux_pc_use_manual_ticks();

/// The power-on state: the vector table as at start (every vector at the layer's do-nothing
/// handler, vector 08h at the BIOS tick handler), blank video memory, BIOS tick count 0.
void linux_pc_reset();

// --- linux_tick_source.cpp: the timer ticks -------------------------------------------------

/// Starts raising ticks at the PC's rate, 1193182/65536 a second, counted from now on the
/// monotonic clock: tick n falls due n * 65536 / 1193182 s after the start. Ticks that fall due
/// while delivery is held back are all raised when it resumes.
void linux_tick_source_start();

/// Holds back tick delivery until linux_tick_source_resume(); the two pair up.
void linux_tick_source_hold();
void linux_tick_source_resume();

// --- linux_terminal.cpp: the controlling terminal ------------------------------------------

/// Draws the two corner cells (character, attribute, character, attribute) at the bottom-right
/// corner of the controlling terminal, putting the cursor and colours back afterwards. Safe
/// inside the tick signal. Without a controlling terminal, nothing happens.
void linux_terminal_draw_corner(const uint8_t cells[4]);

/// Notes the controlling terminal's settings, for linux_terminal_restore().
void linux_terminal_save();

/// Puts the noted settings back when they have changed since.
void linux_terminal_restore();

// --- linux_program.cpp: the child program ----------------------------------------------------

/// Ends every process that a child started and that is still running: descendants, also
/// those that left for a session or process group of their own, and daemons. Waits until
/// none is left. Does nothing when no child was ever started.
void linux_end_descendants();

/// How often program_terminate() was asked, and with which return code the last time.
uint32_t linux_terminate_requests();
uint8_t linux_last_terminate_code();

/// Forgets terminate requests that found no child, and the counts above.
void linux_program_reset();
