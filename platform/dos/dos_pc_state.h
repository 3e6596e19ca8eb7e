// What a run finds of the PC and of DOS's settings, and puts back once the child has ended:
// the current drive and folder, the video mode, page and cursor, BREAK, VERIFY and the
// allocation strategy.
#pragma once

/// Notes them, just before the child starts.
void dos_pc_state_note();

/// Puts back each that differs from the note; nothing without a note.
void dos_pc_state_restore();
