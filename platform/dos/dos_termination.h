// When a termination that the tick handler asked for may end the child: only while DOS is
// free and the child's own code runs, or at the entry or the return of one of its own calls.
// Ending a program from inside an interrupt that came in the middle of a DOS call would enter
// DOS a second time and corrupt it; one that came inside a BIOS service that DOS called on the
// child's behalf would leave that call unfinished; one inside a hardware interrupt's handler
// would leave the interrupt controller waiting for its end.
//
// No DOS call and no assembly here, so that the decision can be tried on any machine.
#pragma once

#include <cstdint>

/// What the moment of an attempt looks like.
struct TerminationMoment {
    bool m_pending = false;              ///< a termination was asked for and has not happened
    uint16_t m_waited_ticks = 0;         ///< ticks it has waited since it was asked
    bool m_child_executing = false;      ///< the program is inside its execute program call
    uint8_t m_in_dos = 0;                ///< DOS's InDOS flag: the depth of DOS calls under way
    uint8_t m_critical_error = 0;        ///< DOS's critical error flag: INT 24h is being served
    bool m_from_idle = false;            ///< asked from DOS's idle call INT 28h
    uint16_t m_own_psp = 0;              ///< the program's own program segment prefix
    uint16_t m_interrupted_segment = 0;  ///< the code segment the tick interrupted
    /// The child's DOS and BIOS calls under way through the run's hooks (where DOS keeps no
    /// InDOS flag, as under an emulator's DOS, the only sign that DOS is busy). A child can
    /// leave a call by a path of its own (a handler of its that resets its stack), so the count
    /// holds back the ends at its calls and at ticks outside its code, and a tick in its own
    /// code only for the tick of the request.
    uint16_t m_calls_under_way = 0;
    bool m_in_interrupt = false;  ///< a hardware interrupt's handler has not ended yet
    bool m_at_call = false;       ///< at the entry or return of a call of the child's own
    uint16_t m_own_segment = 0;   ///< the program's own code segment
};

/// The running program: its program segment prefix and the size of its memory block.
struct RunningProgram {
    uint16_t m_psp = 0;
    uint16_t m_paragraphs = 0;
};

/// True when DOS can be called now: no DOS call is under way, or, from the idle call, only the
/// one character input that waits there.
bool dos_is_free(uint8_t in_dos, bool from_idle);

/// Ticks (two seconds) after which a termination no longer waits for a tick in the child's own
/// block, only for DOS to be free: a child may run code elsewhere (overlays, memory it
/// allocated).
inline constexpr uint16_t FORCE_AFTER_TICKS = 36;

/// False when the end must wait whatever program runs: nothing asked, no child being
/// executed, DOS or a hardware interrupt busy, or a tick that came in the program's own code
/// (its hooks and handlers, which end the child themselves at their next look).
bool dos_termination_may_ask(const TerminationMoment& moment);

/// With the running program known (asked only once dos_termination_may_ask() is true): true
/// when the end is to be made now. The running program must be the child, not this program
/// (before DOS has handed control to the child, or after it has ended, it waits); then the
/// idle call and the child's own calls are safe points by themselves, and a tick is one when
/// it came in the child's own memory block (with calls counted under way, from the tick after
/// the request on), or anywhere once FORCE_AFTER_TICKS have passed and no call is counted.
bool dos_termination_due_for(const TerminationMoment& moment, RunningProgram program);

/// Both steps, asking running for the running program only when DOS is free.
bool dos_termination_due(const TerminationMoment& moment, RunningProgram (*running)());

/// What a hook of the run does at one of the child's calls.
enum class HookVerdict : uint8_t {
    go_on = 0,       ///< the call goes on as it would without the runner
    end = 1,         ///< the child ends here
    answer_key = 2,  ///< the end waits for DOS: a key read gets a CR at once, so that it returns
};

/// The verdict at a call, given whether the end is due there (dos_termination_due_for()).
HookVerdict dos_hook_verdict(const TerminationMoment& moment, bool end_due);
