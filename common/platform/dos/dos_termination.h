// When a termination that the tick handler asked for may end the child: only while DOS is
// free and the child's own code runs. Ending a program from inside an interrupt that came in
// the middle of a DOS call would enter DOS a second time and corrupt it; one that came inside
// a BIOS service that DOS called on the child's behalf would leave that call unfinished.
//
// No DOS call and no assembly here, so that the decision can be tried on any machine.
#pragma once

#include <cstdint>

/// What the moment of an attempt looks like.
struct TerminationMoment {
    bool m_pending = false;             ///< a termination was asked for and has not happened
    uint16_t m_waited_ticks = 0;        ///< ticks it has waited since it was asked
    bool m_child_executing = false;     ///< the program is inside its execute program call
    uint8_t m_in_dos = 0;               ///< DOS's InDOS flag: the depth of DOS calls under way
    bool m_from_idle = false;           ///< asked from DOS's idle call INT 28h
    uint16_t m_own_psp = 0;             ///< the program's own program segment prefix
    uint16_t m_interrupted_segment = 0; ///< the code segment the tick interrupted
};

/// The running program: its program segment prefix and the size of its memory block.
struct RunningProgram {
    uint16_t m_psp = 0;
    uint16_t m_paragraphs = 0;
};

/// True when DOS can be called now: no DOS call is under way, or, from the idle call, only the
/// one character input that waits there.
bool dos_is_free(uint8_t in_dos, bool from_idle);

/// Ticks (half a second) that a termination waits before the child is woken by a key, when the
/// keyboard buffer is empty: a child that waits for a key inside a DOS call that never reaches
/// DOS's idle call comes back to its own code once the key is there. A key the child did not
/// read is taken back after the run.
inline constexpr uint16_t WAKE_AFTER_TICKS = 9;

/// Ticks (two seconds) after which a termination no longer waits for a tick in the child's own
/// block, only for DOS to be free: a child may run code elsewhere (overlays, memory it
/// allocated).
inline constexpr uint16_t FORCE_AFTER_TICKS = 36;

/// True when the pending termination is to end the running program now: DOS is free, the
/// running program is the child, not this program (before DOS has handed control to the child,
/// or after it has ended, it waits), and a tick came in the child's own memory block (DOS's
/// idle call is a safe point by itself, and after FORCE_AFTER_TICKS any tick is). running asks
/// DOS; it is called only when DOS is free.
bool dos_termination_due(const TerminationMoment& moment, RunningProgram (*running)());

/// True when a termination that has waited waited_ticks should put a key in the buffer: once,
/// at WAKE_AFTER_TICKS, when no key waits there already.
bool dos_wake_by_key_due(uint16_t waited_ticks, bool key_buffer_empty);
