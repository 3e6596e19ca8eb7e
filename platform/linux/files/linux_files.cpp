// The file services on Linux: DOS-style names and error codes over POSIX files, with a
// read-ahead below the text files' small buffers, as DOS keeps disk buffers of its own.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/linux/files/linux_file_names.h"
#include "platform/linux/linux_error_codes.h"
#include "platform/linux/linux_syscalls.h"

namespace {

using platform::ACCESS_DENIED;
using platform::PATH_NOT_FOUND;

// A file nobody may write, or this user may not write, is read-only, also for root: 5. A
// look at it that failed otherwise is its own code; a file that is not there is no refusal.
uint16_t posix_write_refused(const char* path)
{
    struct stat status;
    if (g_linux_syscalls.stat(path, &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : linux_error_code(errno, path);
    if (S_ISDIR(status.st_mode))
        return 0;
    if ((status.st_mode & 0222) == 0)
        return ACCESS_DENIED;
    if (g_linux_syscalls.access(path, W_OK) == 0)
        return 0;
    return errno == EACCES || errno == EROFS || errno == EPERM ? ACCESS_DENIED : linux_error_code(errno, path);
}

// --- read-ahead ------------------------------------------------------------------------------

constexpr size_t READ_AHEAD_SIZE = 128 * 1024;
constexpr int READ_AHEAD_SLOTS = 4;

// The slot table is small and initialised at build time, apart from the buffers: a run
// touches no buffer page it does not read into, and a lookup stays in one cache line.
struct ReadAhead {
    int m_fd = -1;
    size_t m_start = 0;
    size_t m_end = 0;
    bool m_at_end = false;  // a read came back empty: the text files ask twice more at the end
};

ReadAhead g_read_ahead[READ_AHEAD_SLOTS];
char g_read_ahead_bytes[READ_AHEAD_SLOTS][READ_AHEAD_SIZE];

char* bytes_of(const ReadAhead* slot) { return g_read_ahead_bytes[slot - g_read_ahead]; }

// Gives the slot to fd (-1: to nobody), holding nothing yet.
void read_ahead_assign(ReadAhead& slot, int fd)
{
    slot.m_fd = fd;
    slot.m_start = slot.m_end = 0;
    slot.m_at_end = false;
}

ReadAhead* read_ahead_of(int fd)
{
    for (ReadAhead& slot : g_read_ahead)
        if (slot.m_fd == fd)
            return &slot;
    return nullptr;
}

ReadAhead* read_ahead_claim(int fd)
{
    if (ReadAhead* slot = read_ahead_of(fd))
        return slot;
    for (ReadAhead& slot : g_read_ahead) {
        if (slot.m_fd < 0) {
            read_ahead_assign(slot, fd);
            return &slot;
        }
    }
    return nullptr;
}

// Gives the file position back to what the caller has consumed and forgets the rest.
void read_ahead_drop(int fd, bool reposition)
{
    ReadAhead* slot = read_ahead_of(fd);
    if (slot == nullptr)
        return;
    size_t unread = slot->m_end - slot->m_start;
    if (reposition && unread > 0)
        g_linux_syscalls.lseek(fd, -static_cast<off_t>(unread), SEEK_CUR);
    read_ahead_assign(*slot, -1);
}

ssize_t posix_read_retrying(int fd, void* buffer, size_t count)
{
    for (;;) {
        ssize_t got = g_linux_syscalls.read(fd, buffer, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Reads the next part of the file into a slot that has nothing left; 0 also at the end.
uint16_t read_ahead_fill(ReadAhead& slot)
{
    if (slot.m_start != slot.m_end || slot.m_at_end)
        return 0;
    ssize_t filled = posix_read_retrying(slot.m_fd, bytes_of(&slot), READ_AHEAD_SIZE);
    if (filled < 0)
        return linux_error_code(errno);
    slot.m_start = 0;
    slot.m_end = static_cast<size_t>(filled);
    slot.m_at_end = filled == 0;
    return 0;
}

bool posix_is_regular(int fd)
{
    struct stat status;
    return g_linux_syscalls.fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool posix_is_character_device(int fd)
{
    struct stat status;
    return g_linux_syscalls.fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

// Opens path without waiting on a named pipe that has no writer or reader, then puts the
// handle back to blocking for what it turned out to be. A socket fails (ENXIO) as well.
int posix_open_kept(const char* path, int flags)
{
    int fd = g_linux_syscalls.open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ENXIO)
            errno = EACCES;
        return fd;
    }
    int status_flags = g_linux_syscalls.fcntl(fd, F_GETFL, 0);
    if (status_flags >= 0)
        g_linux_syscalls.fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
    return fd;
}

uint16_t resolve(const char* name, char (&path)[PATH_MAX], platform::NameLookup lookup = platform::NameLookup::any_case)
{
    if (int error = linux_resolve_name(name, lookup, path, sizeof path))
        return linux_error_code(error);
    return 0;
}

// Where path leads through the links that may be followed (linux_expand_trusted_links()); a
// link planted by another user is access denied, and nothing is opened or created through it.
// The file is then opened at that place without following a link, so that none planted in
// between is followed either.
uint16_t trusted_place(const char* path, std::string& reached)
{
    if (linux_expand_trusted_links(path, reached))
        return 0;
    return errno == EACCES ? ACCESS_DENIED : linux_error_code(errno, path);
}

}  // namespace

void linux_read_ahead_reset()
{
    for (ReadAhead& slot : g_read_ahead)
        read_ahead_assign(slot, -1);
}

namespace platform {

uint8_t file_name_limit() { return 255; }

bool long_file_name_refused() { return true; }

char directory_separator() { return '/'; }

bool lone_line_feed_ends_line() { return true; }

bool file_rename_replaces() { return true; }

uint16_t file_open(const char* name, Access access, FileHandle* handle)
{
    char path[PATH_MAX];
    if (uint16_t code = resolve(name, path))
        return code;
    // A file that is no link of its own is opened where it is found.
    std::string reached = path;
    if (access != Access::read_only_no_link) {
        if (uint16_t code = trusted_place(path, reached))
            return code;
    }
    if (access == Access::read_write) {
        if (uint16_t code = posix_write_refused(reached.c_str()))
            return code;
    }
    int flags = access == Access::read_write ? O_RDWR : O_RDONLY;
    int fd = posix_open_kept(reached.c_str(), flags | O_NOFOLLOW);
    if (fd < 0)
        return errno == ELOOP ? ACCESS_DENIED : linux_error_code(errno, path);
    struct stat status;
    if (g_linux_syscalls.fstat(fd, &status) != 0) {
        int error = errno;
        g_linux_syscalls.close(fd);
        return linux_error_code(error, path);
    }
    bool regular = S_ISREG(status.st_mode);
    bool device_allowed = access == Access::read_write && S_ISCHR(status.st_mode);
    if (!regular && !device_allowed) {
        g_linux_syscalls.close(fd);
        return ACCESS_DENIED;
    }
    read_ahead_drop(fd, false);
    // Known regular now: the first read needs no look at the file of its own.
    if (regular)
        read_ahead_claim(fd);
    *handle = static_cast<FileHandle>(fd);
    return 0;
}

uint16_t file_create(const char* name, FileHandle* handle)
{
    char path[PATH_MAX];
    if (uint16_t code = resolve(name, path))
        return code;
    std::string reached;
    if (uint16_t code = trusted_place(path, reached))
        return code;
    if (uint16_t code = posix_write_refused(reached.c_str()))
        return code;
    int fd = posix_open_kept(reached.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ELOOP ? ACCESS_DENIED : linux_error_code(errno, path);
    if (!posix_is_regular(fd) && !posix_is_character_device(fd)) {
        g_linux_syscalls.close(fd);
        return ACCESS_DENIED;
    }
    read_ahead_drop(fd, false);
    *handle = static_cast<FileHandle>(fd);
    return 0;
}

uint16_t file_read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got)
{
    *got = 0;
    ReadAhead* slot = read_ahead_of(handle);
    if (slot == nullptr && posix_is_regular(handle))
        slot = read_ahead_claim(handle);
    if (slot == nullptr) {
        ssize_t direct = posix_read_retrying(handle, buffer, count);
        if (direct < 0)
            return linux_error_code(errno);
        *got = static_cast<uint16_t>(direct);
        return 0;
    }
    if (uint16_t code = read_ahead_fill(*slot))
        return code;
    size_t available = slot->m_end - slot->m_start;
    size_t take = available < count ? available : count;
    memcpy(buffer, bytes_of(slot) + slot->m_start, take);
    slot->m_start += take;
    *got = static_cast<uint16_t>(take);
    return 0;
}

uint16_t file_ahead(FileHandle handle, const char** bytes, uint16_t* count)
{
    *bytes = nullptr;
    *count = 0;
    ReadAhead* slot = read_ahead_of(handle);
    if (slot == nullptr && posix_is_regular(handle))
        slot = read_ahead_claim(handle);
    if (slot == nullptr)
        return 0;
    if (uint16_t code = read_ahead_fill(*slot))
        return code;
    size_t available = slot->m_end - slot->m_start;
    *bytes = bytes_of(slot) + slot->m_start;
    *count = static_cast<uint16_t>(available < UINT16_MAX ? available : UINT16_MAX);
    return 0;
}

void file_pass(FileHandle handle, uint16_t count)
{
    if (ReadAhead* slot = read_ahead_of(handle)) {
        size_t available = slot->m_end - slot->m_start;
        slot->m_start += count < available ? count : available;
    }
}

uint16_t file_write(FileHandle handle, const void* buffer, uint16_t count, uint16_t* written)
{
    read_ahead_drop(handle, true);
    *written = 0;
    const char* bytes = static_cast<const char*>(buffer);
    while (*written < count) {
        ssize_t done = g_linux_syscalls.write(handle, bytes + *written, count - *written);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            // Part of the data went out: the caller sees the short count (a full disk).
            return *written > 0 ? 0 : linux_error_code(errno);
        }
        if (done == 0)
            break;
        *written = static_cast<uint16_t>(*written + done);
    }
    return 0;
}

uint16_t file_close(FileHandle handle)
{
    read_ahead_drop(handle, false);
    if (g_linux_syscalls.close(handle) != 0)
        return linux_error_code(errno);
    return 0;
}

uint16_t file_seek(FileHandle handle, int32_t offset, SeekFrom from, uint32_t* position)
{
    read_ahead_drop(handle, true);
    int whence = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
    off_t reached = g_linux_syscalls.lseek(handle, offset, whence);
    if (reached < 0)
        return linux_error_code(errno);
    *position = static_cast<uint32_t>(reached);
    return 0;
}

uint16_t file_truncate(FileHandle handle)
{
    read_ahead_drop(handle, true);
    off_t here = g_linux_syscalls.lseek(handle, 0, SEEK_CUR);
    if (here < 0 || g_linux_syscalls.ftruncate(handle, here) != 0)
        return linux_error_code(errno);
    return 0;
}

bool file_is_device(FileHandle handle) { return g_linux_syscalls.isatty(handle) != 0; }

uint16_t file_rename(const char* from, const char* to)
{
    char source[PATH_MAX];
    char target[PATH_MAX];
    if (uint16_t code = resolve(from, source))
        return code;
    if (uint16_t code = resolve(to, target))
        return code;
    if (uint16_t code = posix_write_refused(target))
        return code;
    if (g_linux_syscalls.rename(source, target) != 0)
        return linux_error_code(errno, target);
    return 0;
}

uint16_t file_rename_final(const char* from, const char* to)
{
    if (uint16_t code = posix_write_refused(to))
        return code;
    if (g_linux_syscalls.rename(from, to) != 0)
        return linux_error_code(errno, to);
    return 0;
}

uint16_t file_create_new(const char* name, FileHandle* handle)
{
    // Beside a final name, whose folder was found already: looking it up again would list
    // every folder of the path once more for a name that is not there yet.
    const char* path = name;
    // The entry goes, never what it points to: a link planted here leads nowhere.
    if (g_linux_syscalls.unlink(path) != 0 && errno != ENOENT)
        return linux_error_code(errno, path);
    int fd = g_linux_syscalls.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST || errno == ELOOP ? ACCESS_DENIED : linux_error_code(errno, path);
    read_ahead_drop(fd, false);
    *handle = static_cast<FileHandle>(fd);
    return 0;
}

uint16_t file_sync(FileHandle handle)
{
    if (g_linux_syscalls.fsync(handle) != 0 && errno != EINVAL)
        return linux_error_code(errno);
    return 0;
}

uint16_t file_final_name(const char* name, NameLookup lookup, char* target, uint16_t capacity)
{
    char path[PATH_MAX];
    if (uint16_t code = resolve(name, path, lookup))
        return code;
    std::string final_name;
    if (!linux_expand_trusted_links(path, final_name))
        return errno == EACCES ? ACCESS_DENIED : PATH_NOT_FOUND;
    if (final_name.size() + 1 > capacity)
        return PATH_NOT_FOUND;
    // The new file is renamed over this one: a named pipe, a socket or a device (/dev/null)
    // there is no file to replace, and goes on being what it is.
    struct stat status;
    if (g_linux_syscalls.lstat(final_name.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return ACCESS_DENIED;
    memcpy(target, final_name.c_str(), final_name.size() + 1);
    return 0;
}

void file_sync_directory_of(const char* name)
{
    char path[PATH_MAX];
    if (resolve(name, path) != 0)
        return;
    char* slash = strrchr(path, '/');
    const char* directory = ".";
    if (slash == path)
        directory = "/";
    else if (slash != nullptr) {
        *slash = '\0';
        directory = path;
    }
    int fd = g_linux_syscalls.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    g_linux_syscalls.fsync(fd);
    g_linux_syscalls.close(fd);
}

uint16_t file_remove(const char* name)
{
    char path[PATH_MAX];
    if (uint16_t code = resolve(name, path))
        return code;
    if (g_linux_syscalls.unlink(path) != 0)
        return linux_error_code(errno, path);
    return 0;
}

}  // namespace platform
