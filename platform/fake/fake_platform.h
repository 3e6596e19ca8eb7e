// The fake platform: every call of platform.h over a small DOS PC kept in memory, scripted by
// the tests and looked at directly. It is linked in place of a real platform layer, so the
// portable code runs unchanged under the DOS limits: file names of at most 79 characters, a
// command tail of at most 126, 15 file handles, a disk that fills up, hardware errors, a
// machine without a coprocessor, and ticks raised by hand through the vector table.
//
// Tests only: the fake may use the standard library freely.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

/// The power-on state: no files but the standard ones, every handle free, an empty
/// environment and command tail, a coprocessor, blank video memory, the power-on vector table,
/// BIOS tick count 0, no child script, no failure script, unlimited disk space.
void reset();

// --- files ---------------------------------------------------------------------------------
// Names are compared without regard to case, as DOS does. A name with "\" lies in a directory,
// which must have been added; a name longer than 79 characters is not found (3).

/// Puts a file with the bytes into the current directory (or a directory added before).
void file_put(const std::string& name, const std::string& bytes, bool read_only = false);
void directory_add(const std::string& name);
bool file_exists(const std::string& name);
/// The bytes of the file; empty, and a test failure, when it does not exist.
std::string file_bytes(const std::string& name);
/// The names of all files, as they were created, sorted.
std::vector<std::string> file_names();
/// Handles other than the standard ones that are open.
uint16_t open_handle_count();
/// How many bytes writes may still add to the disk; a write that finds less room writes what
/// fits and reports the shorter count, without an error code.
void disk_space_set(uint32_t bytes);

/// How many bytes of a disk file platform::file_ahead() shows in place from now on, as a
/// platform that reads ahead does; 0 (at reset): none, as on DOS.
void read_ahead_set(uint16_t bytes);
/// How often platform::file_read() was called on the file of that name since reset.
uint32_t read_calls(const std::string& name);

/// What standard input delivers; standard output and error are collected.
void standard_input_set(const std::string& bytes);
std::string standard_output();
std::string standard_error();
/// Standard output holds exactly the line of a run-time stop with code:
/// "Runtime error CCC at SSSS:OOOO." and CR LF.
bool standard_output_is_stop_line(uint8_t code);
/// Standard output redirected to a disk file (false) or the console (true, at reset).
void standard_output_is_device(bool device);

enum class Operation : uint8_t { open, create, read, write, close, seek, truncate, rename, remove };

/// From the call after the first passes matching ones on, every call of operation on a file
/// whose name matches (empty: any file, the standard ones included, which are named
/// "<standard input>", "<standard output>" and "<standard error>") fails with code and does
/// nothing else. A rename matches on its source name.
void failure_add(Operation operation, const std::string& name, uint16_t code, uint32_t passes = 0);

// --- the process -----------------------------------------------------------------------------

/// The environment, "NAME=value" entries in this order.
void environment_set(const std::vector<std::string>& entries);
/// The program's command tail as typed after its name; DOS keeps the first 126 characters.
void command_tail_set(const std::string& tail);

/// Runs entry (the program's own program_entry, or a test's stand-in) as the process entry
/// does, and returns the exit status that process_exit() was called with. Outside of this,
/// process_exit() ends the test process itself, as in a death test.
uint8_t run_program(void (*entry)());

/// Ctrl-Break at the console. While a child runs it is the child's: DOS ends the child after
/// its current tick, and the caller goes on. Otherwise it calls the installed handler, which
/// does not return; a test failure when none is installed.
void press_break();

// --- the PC ------------------------------------------------------------------------------------

void coprocessor_set(bool present);
/// tick_clock_start() fails with code from now on (0: it starts again); ticks raised by hand
/// come either way.
void tick_clock_refuse(uint16_t code);
/// True once tick_clock_start() succeeded since reset.
bool tick_clock_running();
/// How often terminal_save() and terminal_restore() were called since reset.
uint32_t terminal_saves();
uint32_t terminal_restores();
/// Raises count timer ticks, each through vector 08h; the power-on handler there counts them.
void raise_ticks(uint32_t count);
/// Calls the handler that vector number holds, as the interrupt does.
void raise_interrupt(uint8_t number);
uint32_t bios_tick_count();
/// The 4000 bytes of colour text video memory.
const uint8_t* video_memory();

// --- the child program ---------------------------------------------------------------------------

/// What the next program_run() finds; each call takes the next script, and a call that
/// finds none runs a child that ends at once with return code 0. The program file itself must
/// exist among the files (else 2, or 3 for a missing directory; a directory is 5).
struct ChildScript {
    uint16_t m_start_error = 0;    ///< the start fails with this code (8, 11, ...) and nothing runs
    uint32_t m_ticks = 0;          ///< ticks that pass while it runs, each raised through vector 08h
    bool m_ends_by_itself = true;  ///< false: after m_ticks it runs on until it is terminated
    uint8_t m_return_code = 0;     ///< when it ends by itself
    /// What it does before each of its ticks (1, 2, ...): hook vectors, write files.
    std::function<void(uint32_t tick)> m_before_tick = {};
    /// Whether it is inside a DOS call at each tick: the InDOS flag then reads 1, and a
    /// termination waits, as on DOS, for a tick on which it reads 0 or for DOS's idle interrupt
    /// 28h, which one that waits for a key raises itself, from m_before_tick.
    std::function<bool(uint32_t tick)> m_in_dos = {};
};
void child_script(ChildScript script);

/// What a child that was started received, and how it ended.
struct ChildSeen {
    std::string m_path;                    ///< after DOS's 79-character cut
    std::string m_tail;                    ///< after DOS's 126-character cut
    std::vector<std::string> m_arguments;  ///< the tail split at bytes of code 32 or less
    uint32_t m_ticks = 0;                  ///< ticks raised while it ran
    bool m_terminated = false;
    uint8_t m_return_code = 0;
    bool m_terminated_in_dos = false;  ///< the termination came while it was inside a DOS call
    bool m_broken = false;             ///< ended by Ctrl-Break (DOS ends it; the caller goes on)
};
/// One entry per child started since reset, in order.
std::vector<ChildSeen> children();

/// How often program_terminate() was asked, and with which return code the last time.
uint32_t terminate_requests();
uint8_t last_terminate_code();
/// The InDOS flag: 1 while the running child is inside a DOS call, else 0.
uint8_t in_dos_flag();
/// How often program_end_leftovers() was called.
uint32_t leftovers_end_count();

}  // namespace fake
