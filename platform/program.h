// A child program run, for the runner: asked for in one request that holds everything the run
// needs (the program, its tail, its limits, its user, its box) and answered in one result (how
// it ended, what it used, what its box lacked). Nothing of one run is kept for the next but
// what the platform must end when it is asked to from outside.
//
// A platform takes from the request what it has a use for: DOS runs the path with its tail and
// ignores the limits, the user and the box.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace platform {

/// Limits of the child and everything it starts, on platforms that can: its memory and the
/// size any file it writes may reach, in KiB, and the number of its processes and threads; 0 is
/// no limit. Where the platform can hold the whole run in one box, memory and processes are
/// limited for the box as a whole; elsewhere memory is the address space of each process, and
/// processes the count of the child's user (only where the child runs as a user of its own).
struct ProgramLimits {
    uint32_t m_memory_kib;
    uint32_t m_output_kib;
    uint32_t m_processes;
    /// 0: the child runs on the cores the caller may use; N: the child, and everything it
    /// starts, on core N - 1 alone (the caller itself stays where it was).
    uint32_t m_core;
    /// The CPU time of all the child's processes in milliseconds: the run is ended as a time
    /// limit when they have used it (in a box's group, counted at every tick; without one, the
    /// whole seconds above it, each process's own). 0: none; DOS has none.
    uint32_t m_cpu_ms;
};

/// The user the child runs as, as program_user_find() found it; {} runs it as the caller.
struct ProgramUser {
    bool m_switch;     ///< the child runs as m_id, not as the caller
    uint32_t m_id;     ///< the user's id
    uint32_t m_group;  ///< its primary group; the child has no other groups
};

/// Finds user, a user name or a numeric user id, NUL-terminated, on platforms that have users;
/// empty for the caller's own. Returns 0 when it can be used, with user found filled in; 2 when
/// no such user exists (also a number that is no user id of the platform), USER_IS_SUPERUSER
/// for the superuser, whom the child never runs as, 5 when the caller may not switch users;
/// found is then left as it was. On DOS there are no users: always 0, found {}.
uint16_t program_user_find(const char* user, ProgramUser& found);

/// program_user_find()'s refusal of the superuser: the caller stops with 2 (FILE_NOT_FOUND) and
/// its own words. Not a code of the file services, never an exit status.
inline constexpr uint16_t USER_IS_SUPERUSER = 0x8000 | FILE_NOT_FOUND;

/// What the child's box is to hold beyond its processes, on platforms that box a child.
struct BoxRequest {
    uint32_t m_tmp_kib;    ///< the most each private temporary folder holds
    bool m_network;        ///< the machine's network stays in reach
    const char* m_hidden;  ///< folders shown empty and read-only, separated by ":"; "" for none
    bool m_required;       ///< a box that lacks a piece starts nothing (BOX_INCOMPLETE)
    const char* m_shown;   ///< folders shown read-only beside the system's, separated by ":"
    /// Pieces that a caller made once for a slot of its own, used by each of its runs in place of
    /// new ones where the platform can, each checked clean before the child starts: a
    /// descriptor of a network namespace (-1: none), and the name of a group kept between runs
    /// ("": none). The child never holds either.
    int32_t m_slot_network;
    const char* m_slot_group;
};

/// One run of a child program.
struct ProgramRequest {
    /// The program, as given (no search, no extension added); a path of more than 255 bytes is
    /// never cut to another name but fails with 3. DOS cuts it at 79 characters.
    const char* m_path;
    /// The command tail, m_tail_length bytes at m_tail: arguments separated by bytes of code 32
    /// or less. DOS cuts it at 126 characters.
    const char* m_tail;
    uint8_t m_tail_length;
    ProgramLimits m_limits;
    ProgramUser m_user;
    /// Where a piece of the box cannot be made, the run says so in one line on standard error
    /// and runs the program without it, or, with m_required, starts nothing and ends with
    /// BOX_INCOMPLETE. m_hidden and m_shown must stay valid until program_end_leftovers().
    BoxRequest m_box;
};

/// The start error when the box lacks a piece and m_box.m_required was set: nothing started.
inline constexpr uint16_t BOX_INCOMPLETE = 50;

/// How a run ended.
enum class ProgramEndKind : uint8_t {
    not_started,  ///< the start failed; m_start_error holds its code
    exited,       ///< ended by itself; m_exit_code holds its return code
    signalled,    ///< ended by a signal that the runner did not send; m_signal holds it
    terminated,   ///< ended by program_terminate()
};

/// How the memory limit of the request was held.
enum class MemoryLimitKind : uint8_t {
    none,     ///< no limit was set
    box,      ///< the child and everything it started together
    process,  ///< each process on its own
};

/// Room for the words of what a box lacked, with their NUL.
inline constexpr uint16_t BOX_MISSING_ROOM = 256;

/// What a run saw of its child. Fields a platform cannot measure are 0.
struct ProgramEnd {
    ProgramEndKind m_kind;
    uint8_t m_exit_code;
    uint8_t m_signal;
    uint16_t m_start_error;
    uint32_t m_cpu_ms;        ///< user plus system time of the child and everything it started
    uint32_t m_wall_ms;       ///< from just before the start to the child's end
    uint32_t m_peak_kib;      ///< the largest resident set of the child or any one process it started
    uint32_t m_box_peak_kib;  ///< the most memory the child and all it started held at once
    MemoryLimitKind m_memory_limit;
    /// The memory limit of the box ended the run; the child is then reported as signalled.
    bool m_memory_exceeded;
    /// The pieces the box lacked, in words separated by ", " ("network namespace"),
    /// NUL-terminated; empty when it lacked none, and on DOS.
    char m_box_missing[BOX_MISSING_ROOM];
};

/// Runs the request's program in the program's own process group, with the caller's
/// environment, current directory and standard files, and waits until it has ended: by
/// itself, by program_terminate(), or by Ctrl-Break. A Ctrl-Break while it runs is the child's
/// and does not end the caller. A failed start (m_kind not_started) has m_start_error: 2 not
/// found, 5 access denied, 8 not enough memory, 11 not a program, 12 no process could be made,
/// BOX_INCOMPLETE, or any other code; it writes nothing, not even a copy of the caller's
/// waiting output. The figures are final only after program_end_leftovers().
ProgramEnd program_run(const ProgramRequest& request);

/// Ends what the run left behind once it has ended, on platforms where it can leave more than
/// changed vectors: every process it started that still runs; and completes end's figures with
/// what those used and what its box counted. Called by the runner after the tick guard's stop,
/// so that ending them does not count against the child's time. Never fails. On DOS: the timer
/// chip back at the PC's standard rate, and every memory block freed whose owner is new since
/// the child's start (the child, or a program it started, that stayed resident), once the
/// vectors that could lead into them are back.
void program_end_leftovers(ProgramEnd& end);

/// The words the platform gives a signal that ended a child ("Segmentation fault"),
/// NUL-terminated; empty for a number it has no words for, and on platforms without signals.
const char* signal_words(uint8_t signal);

/// The signal that ends a child whose file reached the output limit of the request; 0 on
/// platforms without one.
uint8_t output_limit_signal();

/// Ends the running child program with the return code, from inside an interrupt handler.
/// On the PC it does not return: control passes to the parent after its program_run().
/// Where it returns, the caller returns from the interrupt at once. It never ends the parent:
/// asked while no child runs, it ends nobody, and the next program_run() starts no child and
/// ends as terminated (the time ran out before the child could run).
void program_terminate(uint8_t return_code);

}  // namespace platform
