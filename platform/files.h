// The platform's files and process services, for both programs: file services with DOS's
// codes, the environment, the arguments, Ctrl-Break, the process's exit and its entry.
//
// CMake picks one set of implementation files per platform (platform/linux/files and the
// process files beside them, or the DOS files). The header is free of conditional
// compilation: handles and codes have fixed widths, and names are NUL-terminated byte
// strings, as DOS takes them.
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

/// Where the platform reads a file ahead into a buffer of its own (Linux, for a regular file):
/// the bytes that the next file_read() calls would deliver, in place, at most 65535 of them,
/// the buffer filled first when it is used up; nothing is copied. At the end of the file
/// *count is 0. Where the platform keeps no such buffer for the handle (DOS, a pipe), *bytes is
/// nullptr and *count 0: file_read() is the way on. On failure *count is 0.
uint16_t file_ahead(FileHandle handle, const char** bytes, uint16_t* count);

/// Passes over count bytes of those file_ahead() gave last, as a file_read() of them would.
void file_pass(FileHandle handle, uint16_t count);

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

/// How a name is looked up where the file system tells letter cases apart (Linux). The file
/// services look up every name in any ASCII letter case: a name that does not exist as given
/// is searched for folder by folder, each folder on the way listed (for a file yet to be made,
/// every one of them). A caller that knows its name is spelt as it is asks for it as written,
/// and is spared those listings. DOS, whose names have one case: both are the same.
enum class NameLookup : uint8_t { any_case, as_written };

/// The name of the file that name, looked up as lookup says, finally leads to, into target
/// (capacity bytes, with its NUL): name itself, or, when it is a symbolic link, where its links lead, which need not
/// exist yet. Fails with 3 when that does not fit or the links go round; on Linux also with 5 when it leads to
/// something other than a file (a folder, a named pipe, a socket, a device such as /dev/null), which the rename of a
/// new file would replace. DOS, without links: name.
uint16_t file_final_name(const char* name, NameLookup lookup, char* target, uint16_t capacity);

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
