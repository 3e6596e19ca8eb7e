// The one interface between the toolkit and the machine it runs on.
//
// Everything the programs need of the operating system and of the PC goes through the calls
// declared here; CMake picks one set of implementation files per platform (linux_*.cpp, or
// the DOS files). The header is free of conditional compilation: handles and codes have fixed
// widths, and names are NUL-terminated byte strings, as DOS takes them.
//
// Error codes are the program-visible codes of the deferred I/O error, named below: 0 for
// success, the codes of the file services, and any other value the platform reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// --- The codes of the file services, and the text-file layer's own ---------------------------
inline constexpr uint16_t FILE_NOT_FOUND = 2;
inline constexpr uint16_t PATH_NOT_FOUND = 3;
inline constexpr uint16_t NO_FREE_HANDLE = 4;
inline constexpr uint16_t ACCESS_DENIED = 5;
/// DOS's own: a handle that is not open.
inline constexpr uint16_t INVALID_HANDLE = 6;
inline constexpr uint16_t NOT_ENOUGH_MEMORY = 8;
inline constexpr uint16_t NOT_A_PROGRAM = 11;
/// No process could be made for the program: the count of processes it may have is used up.
/// (DOS never returns it: it runs one program at a time.)
inline constexpr uint16_t TOO_MANY_PROCESSES = 12;
/// DOS's own: a rename to another drive.
inline constexpr uint16_t NOT_SAME_DEVICE = 17;
/// A file that ends before the data its format calls for.
inline constexpr uint16_t DISK_READ_ERROR = 100;
/// A write to a disk file that wrote fewer bytes than asked (reported by the caller from the
/// byte count).
inline constexpr uint16_t DISK_FULL = 101;
inline constexpr uint16_t FILE_NOT_ASSIGNED = 102;
inline constexpr uint16_t FILE_NOT_OPEN = 103;
inline constexpr uint16_t FILE_NOT_OPEN_FOR_INPUT = 104;
inline constexpr uint16_t FILE_NOT_OPEN_FOR_OUTPUT = 105;
inline constexpr uint16_t INVALID_NUMBER = 106;
/// Hardware error n met during a call is code HARDWARE_ERROR + n (150 a write-protected disk,
/// 152 a drive not ready, 154 a data error).
inline constexpr uint16_t HARDWARE_ERROR = 150;

/// A failure of the system that no code of DOS stands for (on Linux: an errno value without a
/// DOS counterpart); above the text-file layer's codes and below the hardware errors, so that
/// it is never read as either. system_error_words() names the system's own error.
inline constexpr uint16_t SYSTEM_ERROR = 120;

/// The system's own words for the last SYSTEM_ERROR a call returned ("errno 100: Network is
/// down"), NUL-terminated; empty before the first, and on DOS, where every code is DOS's own.
const char* system_error_words();

using FileHandle = uint16_t;
inline constexpr FileHandle STANDARD_INPUT = 0;
inline constexpr FileHandle STANDARD_OUTPUT = 1;
/// Lines for a person go here (common/diagnostic.h), never the console texts.
inline constexpr FileHandle STANDARD_ERROR = 2;

/// How a line for a person on standard error ends on this platform, NUL-terminated.
const char* diagnostic_line_end();

/// How an existing file is opened.
enum class Access : uint8_t {
    read_only,
    read_write,
    /// read_only, and the name must be the file itself: a symbolic link fails with 5 (the
    /// contestant's output must not lead elsewhere). DOS, without links: as read_only.
    read_only_no_link,
};

/// Where a seek counts from.
enum class SeekFrom : uint8_t { start, current, end };

/// The directory separator of this platform's own file names, as a person writes them ("\"
/// on DOS, "/" on Linux); the system's names always use "\", which the file services map.
char directory_separator();

/// True when a lone LF (10) ends a line for the text files' line reads, as well as CR and
/// CR LF (Linux, where text files are written so); false on DOS, where it is an ordinary byte.
bool lone_line_feed_ends_line();

/// The longest file name a text file keeps (DOS: 79; longer names are cut by the caller).
uint8_t file_name_limit();

/// True when a name longer than file_name_limit() must open nothing (fail with 3) rather than
/// be cut, because the cut name can name another file: Linux, whose limit is the short
/// string's. False on DOS, which has always cut names at 79.
bool long_file_name_refused();

/// Opens an existing file. A directory fails with 5; read_write on a read-only file fails
/// with 5. On failure *handle is unchanged. Where the file system holds named pipes, sockets
/// and devices (Linux), reading opens only a regular file and read_write also a character
/// device (/dev/null); anything else fails with 5 at once, never waiting for a writer or a
/// reader. DOS opens what its file services open.
uint16_t file_open(const char* name, Access access, FileHandle* handle);

/// Creates a file, or truncates the existing one to length 0, opened for writing.
/// Replacing a read-only file fails with 5; so does a named pipe or a socket, without waiting.
uint16_t file_create(const char* name, FileHandle* handle);

/// Reads up to count bytes; *got is the number read, 0 at the end of the file.
/// On failure *got is 0.
uint16_t file_read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got);

/// Writes count bytes; *written may be less than count when the disk is full.
uint16_t file_write(FileHandle handle, const void* buffer, uint16_t count, uint16_t* written);

/// Closes the handle. The standard handles are never closed by the system.
uint16_t file_close(FileHandle handle);

/// Moves the file position; *position receives the new position from the start.
uint16_t file_seek(FileHandle handle, int32_t offset, SeekFrom from, uint32_t* position);

/// Cuts the file at its current position (DOS: a write of zero bytes).
uint16_t file_truncate(FileHandle handle);

/// True when the handle is a character device (a terminal), false for a disk file or a pipe.
bool file_is_device(FileHandle handle);

/// Renames a file, replacing an existing target. Replacing a read-only target fails with 5,
/// and the target is then left as it was.
uint16_t file_rename(const char* from, const char* to);

/// True when file_rename() replaces an existing target in one step (Linux); false where it
/// removes the target first (DOS), so that a program ended in between leaves the source alone.
bool file_rename_replaces();

/// Removes a file.
uint16_t file_remove(const char* name);

/// Creates name as a new, empty file opened for writing, after removing an entry of that name
/// (the entry itself: when it is a symbolic link, the link goes and what it points to stays).
/// Never follows a link and never opens a file that appeared meanwhile: that fails with 5.
/// name is one made beside a name file_final_name() gave (a temporary file), and is taken as it
/// is: its folder was found already, and is not looked up ignoring case again.
/// DOS: the name is removed and created.
uint16_t file_create_new(const char* name, FileHandle* handle);

/// file_rename() of a temporary file that file_create_new() made over the name
/// file_final_name() gave, both taken as they are (not looked up ignoring case again).
uint16_t file_rename_final(const char* from, const char* to);

/// Has the file's written data put on the disk before it returns (Linux: fsync). DOS: the
/// data is committed, or nothing happens; it returns 0 where the platform cannot.
uint16_t file_sync(FileHandle handle);

/// The name of the file that name finally leads to, into target (capacity bytes, with its NUL):
/// name itself, or, when it is a symbolic link, where its links lead, which need not exist
/// yet. Fails with 3 when that does not fit or the links go round; on Linux also with 5 when it
/// leads to something other than a file (a folder, a named pipe, a socket, a device such as
/// /dev/null), which the rename of a new file would replace. DOS, without links: name.
uint16_t file_final_name(const char* name, char* target, uint16_t capacity);

/// Has the directory that holds name record its entries on the disk (after a rename into it).
/// Done as well as the platform can; never fails. DOS: nothing.
void file_sync_directory_of(const char* name);

/// Takes the exclusive lock of the current directory, waiting while another program holds it,
/// so that programs sharing one judging directory do not overlap between the load and the
/// save of a file there. It leaves no file behind and ends with the process at the latest.
/// Where the directory cannot be locked (a file system without locks) it returns and the
/// program goes on without. Taken twice, it is held once. DOS, with one program at a time:
/// nothing.
void directory_lock();

/// Gives the lock of directory_lock() back; nothing when it is not held.
void directory_unlock();

/// The index-th entry of the process environment, "name=value", NUL-terminated, in the order
/// the system passes them; nullptr past the last. DOS reads the entries where DOS keeps them
/// (up to 32 KiB), each cut after its first 287 bytes (a 31-character name, "=" and a
/// 255-character value) into one room that the next call reuses.
const char* environment_entry(uint16_t index);

/// The program's arguments, split as the platform delivers them; index 1 is the first argument.
uint16_t argument_count();

/// The index-th argument (1-based), NUL-terminated, empty past the last.
const char* argument(uint16_t index);

/// Where a return address lies inside the program's image, counted from the image start;
/// stable for one build.
uint32_t image_offset(const void* address);

/// Calls handler, asynchronously, when the user presses Ctrl-Break (Ctrl-C). The handler does
/// not return.
void break_install(void (*handler)());

/// Ends the process with the exit status. Buffered text-file data is not written out here.
[[noreturn]] void process_exit(uint8_t status);

}  // namespace platform

/// Provided by each program, not by the platform: the platform's process entry calls it once
/// the arguments and the environment are in place. It does not return.
[[noreturn]] void program_entry();

namespace platform {

// --- The PC's own services, used by the runner ----------------------------------------------
// The interrupt vector table, the timer tick, colour text video memory, the numeric
// coprocessor and the execution of a child program. On the PC these are the machine's own;
// other platforms keep a small PC of their own in memory and do the real work around it.

/// A real-mode far address, stored as in the vector table: offset, then segment.
struct FarAddress {
    uint16_t m_offset;
    uint16_t m_segment;
};

inline bool operator==(FarAddress left, FarAddress right)
{
    return left.m_offset == right.m_offset && left.m_segment == right.m_segment;
}

/// An interrupt handler of the system's own code: called with nothing, returns nothing. It
/// runs asynchronously, at any point of the program it interrupts.
using InterruptHandler = void (*)();

inline constexpr uint8_t TIMER_TICK_INTERRUPT = 0x08;
inline constexpr uint16_t INTERRUPT_TABLE_SIZE = 1024;
inline constexpr uint16_t VIDEO_MEMORY_SIZE = 4000;

/// The far address through which a vector reaches handler; the same handler always gets the
/// same address. Never fails: when the platform can name no more handlers, it returns the
/// address of one that does nothing.
FarAddress interrupt_handler_address(InterruptHandler handler);

/// The handler address held by vector number. Never fails.
FarAddress interrupt_vector_get(uint8_t number);

/// Makes vector number point to handler; an interrupt never sees the vector half-written.
/// Never fails.
void interrupt_vector_set(uint8_t number, FarAddress handler);

/// Copies the whole table (256 vectors of 4 bytes: offset, then segment) into table.
/// Never fails.
void interrupt_table_read(uint8_t table[INTERRUPT_TABLE_SIZE]);

/// Writes the whole table back; no interrupt is taken through a half-written vector. Never
/// fails.
void interrupt_table_write(const uint8_t table[INTERRUPT_TABLE_SIZE]);

/// Calls the handler at address as an interrupt calls it (flags pushed, then a far call), from
/// inside an interrupt handler. An address that names no handler does nothing.
void interrupt_call(FarAddress address);

/// Stores one byte into colour text video memory (segment B800h) at offset; the screen shows
/// it at once. Offsets beyond the 4000 bytes of the 80 x 25 cells are ignored. Never fails.
void video_store(uint16_t offset, uint8_t value);

/// True when the machine has a numeric coprocessor for extended-precision arithmetic.
bool numeric_coprocessor_present();

/// Starts the timer tick: from now on interrupt 08h comes through the vector table about 18.2
/// times a second. Returns 0, also when it already runs; else the code of why the platform
/// has no tick to give (8: the system gives this program no timer), and no tick will ever
/// come, so no time limit could be kept. DOS: the PC's timer always ticks, 0.
uint16_t tick_clock_start();

/// Notes what a child program could leave changed of the terminal that it shares with the
/// caller, for terminal_restore(): on Linux the controlling terminal's settings, foreground
/// process group, window size and exclusive mode, and the status flags (such as non-blocking)
/// of the open files behind the standard handles. On Linux it is also where the controlling
/// terminal is opened on which video memory's countdown cells are drawn from then on, never
/// waiting for it; without a call, nothing is drawn. Never fails; DOS: nothing.
void terminal_save();

/// Puts back what terminal_save() noted, where it changed, and lets terminal output flow
/// again (a child may have suspended it). Nothing before terminal_save(). Never fails; DOS:
/// nothing.
void terminal_restore();

/// Executes the program at path, as given (no search, no extension added), with the command
/// tail of tail_length bytes at tail (arguments separated by bytes of code 32 or less; the
/// platform applies its own limits, on DOS 79 characters of path and 126 of tail; a path of
/// more than 255 bytes is never cut to another name but fails with 3), in the
/// program's own process group, with its environment, current directory and standard files,
/// and waits until it has ended: by itself, by program_terminate(), or by Ctrl-Break. A
/// Ctrl-Break while it runs is the child's and does not end the caller. Returns 0 when the
/// program ran, else the error code of the failed start (2 not found, 5 access denied, 8 not
/// enough memory, 11 not a program, or any other code); a failed start writes nothing, not
/// even a copy of the caller's waiting output.
uint16_t program_execute(const char* path, const char* tail, uint8_t tail_length);

/// Limits for the next program_execute(), applied to the child and everything it starts, on
/// platforms that can: its memory and the size any file it writes may reach, in KiB, and the
/// number of its processes and threads; 0 is no limit. Where the platform can hold the whole
/// run in one box, memory and processes are limited for the box as a whole; elsewhere memory
/// is the address space of each process, and processes the count of the child's user (only
/// where the child runs as a user of its own). The values stay until set again. On DOS nothing
/// is limited.
void program_limits_set(uint32_t memory_kib, uint32_t output_kib, uint32_t processes);

/// The user the next program_execute() runs the child as, on platforms that have users: a user
/// name or a numeric user id, NUL-terminated; empty for the caller's own. Returns 0 when it can
/// be used (the child then runs with that user's id, its primary group and no other groups),
/// 2 when no such user exists (also a number that is no user id of the platform),
/// USER_IS_SUPERUSER for the superuser, whom the child never runs as, 5 when the caller may not
/// switch users; nothing changes then. The value stays until set again. On DOS there are no
/// users: always 0, nothing changes.
uint16_t program_user_set(const char* user);

/// program_user_set()'s refusal of the superuser: the caller stops with 2 (FILE_NOT_FOUND) and
/// its own words. Not a code of the file services, never an exit status.
inline constexpr uint16_t USER_IS_SUPERUSER = 0x8000 | FILE_NOT_FOUND;

/// What the child's box is to hold beyond its processes, on platforms that box a child (on DOS
/// nothing is boxed).
struct BoxRequest {
    uint32_t m_tmp_kib;    ///< the most each private temporary folder holds
    bool m_network;        ///< the machine's network stays in reach
    const char* m_hidden;  ///< folders shown empty and read-only, separated by ":"; "" for none
    bool m_required;       ///< a box that lacks a piece starts nothing (BOX_INCOMPLETE)
    const char* m_shown;   ///< folders shown read-only beside the system's, separated by ":"
};

/// The box for the next program_execute(); the values stay until set again (m_hidden and m_shown
/// must stay valid as long). Never fails: where a piece cannot be made, program_execute() says so in one
/// line on standard error and runs the program without it, or, with m_required, starts nothing
/// and returns BOX_INCOMPLETE. On DOS it does nothing.
void program_box_set(const BoxRequest& request);

/// program_execute()'s code when the box lacks a piece and m_required was set: nothing started.
inline constexpr uint16_t BOX_INCOMPLETE = 50;

/// The pieces the last box lacked, in words separated by ", " ("network namespace"),
/// NUL-terminated; empty when it lacked none, and on DOS.
const char* program_box_missing();

/// Ends what the last child left behind once it has ended, on platforms where it can leave
/// more than changed vectors: every process it started that still runs. Called by the runner
/// after the tick guard's stop, so that ending them does not count against the child's time.
/// Never fails. On DOS: the timer chip back at the PC's standard rate, and every memory block
/// freed whose owner is new since the child's start (the child, or a program it started, that
/// stayed resident), once the vectors that could lead into them are back.
void program_end_leftovers();

/// How the last program_execute() ended.
enum class ProgramEndKind : uint8_t {
    not_started,  ///< the start failed; m_start_error holds its code
    exited,       ///< ended by itself; m_exit_code holds its return code
    signalled,    ///< ended by a signal that the runner did not send; m_signal holds it
    terminated,   ///< ended by program_terminate()
};

/// How the memory limit of program_limits_set() was held for the last program_execute().
enum class MemoryLimitKind : uint8_t {
    none,     ///< no limit was set
    box,      ///< the child and everything it started together
    process,  ///< each process on its own
};

/// What the last program_execute() saw of its child. Fields a platform cannot measure are 0.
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
};

/// The end of the last program_execute(); all zero (not_started, code 0) before the first.
ProgramEnd program_last_end();

/// The words the platform gives a signal that ended a child ("Segmentation fault"),
/// NUL-terminated; empty for a number it has no words for, and on platforms without signals.
const char* signal_words(uint8_t signal);

/// The signal that ends a child whose file reached the output limit of program_limits_set();
/// 0 on platforms without one.
uint8_t output_limit_signal();

/// Ends the running child program with the return code, from inside an interrupt handler.
/// On the PC it does not return: control passes to the parent after its program_execute().
/// Where it returns, the caller returns from the interrupt at once. It never ends the parent:
/// asked while no child runs, it ends nobody, and the next program_execute() starts no child
/// and returns 0 (the time ran out before the child could run).
void program_terminate(uint8_t return_code);

}  // namespace platform
