// The one interface between the toolkit and the machine it runs on.
//
// Everything the programs need of the operating system and of the PC goes through the calls
// declared here; CMake picks one set of implementation files per platform (linux_*.cpp, or
// the DOS files). The header is free of conditional compilation: handles and codes have fixed
// widths, and names are NUL-terminated byte strings, as DOS takes them.
//
// Error codes are the program-visible codes of the deferred I/O error: 0 for success, 2 file
// not found, 3 path not found, 4 no free handle, 5 access denied, 101 disk full (a short write
// is reported by the caller from the byte count), 150 plus n for hardware error n, and any
// other value the platform reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using FileHandle = uint16_t;
inline constexpr FileHandle STANDARD_INPUT = 0;
inline constexpr FileHandle STANDARD_OUTPUT = 1;

/// How an existing file is opened.
enum class Access : uint8_t { read_only, read_write };

/// Where a seek counts from.
enum class SeekFrom : uint8_t { start, current, end };

/// The longest file name a text file keeps (DOS: 79; longer names are cut by the caller).
uint8_t file_name_limit();

/// Opens an existing file. A directory fails with 5; read_write on a read-only file fails
/// with 5. On failure *handle is unchanged.
uint16_t file_open(const char* name, Access access, FileHandle* handle);

/// Creates a file, or truncates the existing one to length 0, opened for writing.
/// Replacing a read-only file fails with 5.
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

/// Removes a file.
uint16_t file_remove(const char* name);

/// The index-th entry of the process environment, "name=value", NUL-terminated, in the order
/// the system passes them; nullptr past the last.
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

}  // namespace platform
