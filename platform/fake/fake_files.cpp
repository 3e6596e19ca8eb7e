// The fake platform's file services: files and directories in memory, the 20 handles of a DOS
// process (0 to 4 taken by the standard devices), a disk that fills up, and failures on script.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "platform/fake/fake_parts.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"

namespace {

using fake::Operation;
using platform::FileHandle;

constexpr size_t NAME_LIMIT = 79;
constexpr FileHandle HANDLE_COUNT = 20;
constexpr FileHandle FIRST_FREE_HANDLE = 5;
// DOS's own codes for a handle that is not open and a position before the file's start.
constexpr uint16_t INVALID_HANDLE = 6;
constexpr uint16_t SEEK_ERROR = 25;

struct File {
    std::string m_name;  // as created
    std::string m_bytes;
    bool m_read_only = false;
};

struct Handle {
    bool m_open = false;
    std::string m_key;
    uint32_t m_position = 0;
    bool m_writable = false;
};

struct Failure {
    Operation m_operation;
    std::string m_key;
    uint16_t m_code;
    uint32_t m_passes;
};

std::map<std::string, File> g_files;
std::set<std::string> g_directories;
std::array<Handle, HANDLE_COUNT> g_handles;
std::vector<Failure> g_failures;
// Far more than any test writes, and room to give bytes back without wrapping.
constexpr uint64_t UNLIMITED_SPACE = uint64_t{1} << 62;
uint64_t g_disk_space = UNLIMITED_SPACE;

std::string g_standard_input;
size_t g_input_position = 0;
std::string g_standard_output;
std::string g_standard_error;
bool g_output_device = true;
// How many bytes of a disk file file_ahead() shows in place; 0: none, as on DOS.
uint16_t g_ahead_size = 0;
std::map<std::string, uint32_t> g_read_calls;

const char* const STANDARD_NAMES[] = {"<standard input>", "<standard output>", "<standard error>"};

bool is_standard(FileHandle handle) { return handle <= platform::STANDARD_ERROR; }

bool is_open(FileHandle handle) { return handle < HANDLE_COUNT && (is_standard(handle) || g_handles[handle].m_open); }

std::string key_of(FileHandle handle)
{
    return is_standard(handle) ? fake_name_key(STANDARD_NAMES[handle]) : g_handles[handle].m_key;
}

// The file an open handle names; nullptr when it was removed while open.
File* file_of(FileHandle handle)
{
    auto found = g_files.find(g_handles[handle].m_key);
    return found == g_files.end() ? nullptr : &found->second;
}

uint16_t scripted_failure(Operation operation, const std::string& key)
{
    for (Failure& failure : g_failures) {
        if (failure.m_operation != operation || (!failure.m_key.empty() && failure.m_key != key))
            continue;
        if (failure.m_passes > 0) {
            --failure.m_passes;
            continue;
        }
        return failure.m_code;
    }
    return 0;
}

// The code a name is refused with before any file is looked up, else 0.
uint16_t name_check(const std::string& key)
{
    if (key.empty())
        return platform::FILE_NOT_FOUND;
    if (key.size() > NAME_LIMIT)
        return platform::PATH_NOT_FOUND;
    size_t separator = key.rfind('\\');
    if (separator != std::string::npos && !g_directories.contains(key.substr(0, separator)))
        return platform::PATH_NOT_FOUND;
    return 0;
}

// The checks every open makes: the script, the name, a directory in place of a file.
uint16_t open_check(Operation operation, const std::string& key)
{
    if (uint16_t code = scripted_failure(operation, key))
        return code;
    if (uint16_t code = name_check(key))
        return code;
    if (g_directories.contains(key))
        return platform::ACCESS_DENIED;
    return 0;
}

uint16_t handle_take(const std::string& key, bool writable, FileHandle* handle)
{
    for (FileHandle at = FIRST_FREE_HANDLE; at < HANDLE_COUNT; ++at) {
        if (!g_handles[at].m_open) {
            g_handles[at] = Handle{true, key, 0, writable};
            *handle = at;
            return 0;
        }
    }
    return platform::NO_FREE_HANDLE;
}

// The bytes that fit at position of a write of count: what overwrites, and what the disk holds.
uint16_t room_for(const File& file, uint32_t position, uint16_t count)
{
    uint64_t end = uint64_t{position} + count;
    if (end <= file.m_bytes.size())
        return count;
    uint64_t growth = end - std::max<uint64_t>(file.m_bytes.size(), position);
    if (growth <= g_disk_space)
        return count;
    return static_cast<uint16_t>(count - (growth - g_disk_space));
}

}  // namespace

std::string fake_name_key(const std::string& name)
{
    std::string key = name;
    for (char& character : key)
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    return key;
}

uint16_t fake_program_file_check(const std::string& path)
{
    std::string key = fake_name_key(path);
    if (uint16_t code = name_check(key))
        return code;
    if (g_directories.contains(key))
        return platform::ACCESS_DENIED;
    return g_files.contains(key) ? 0 : platform::FILE_NOT_FOUND;
}

void fake_files_reset()
{
    g_files.clear();
    g_directories.clear();
    g_handles.fill(Handle{});
    g_failures.clear();
    g_disk_space = UNLIMITED_SPACE;
    g_standard_input.clear();
    g_input_position = 0;
    g_standard_output.clear();
    g_standard_error.clear();
    g_output_device = true;
    g_ahead_size = 0;
    g_read_calls.clear();
}

namespace fake {

void file_put(const std::string& name, const std::string& bytes, bool read_only)
{
    g_files[fake_name_key(name)] = File{name, bytes, read_only};
}

void directory_add(const std::string& name) { g_directories.insert(fake_name_key(name)); }

bool file_exists(const std::string& name) { return g_files.contains(fake_name_key(name)); }

std::string file_bytes(const std::string& name)
{
    auto found = g_files.find(fake_name_key(name));
    if (found == g_files.end()) {
        ADD_FAILURE() << "no file " << name;
        return "";
    }
    return found->second.m_bytes;
}

std::vector<std::string> file_names()
{
    std::vector<std::string> names;
    for (const auto& [key, file] : g_files)
        names.push_back(file.m_name);
    std::sort(names.begin(), names.end());
    return names;
}

uint16_t open_handle_count()
{
    return static_cast<uint16_t>(
        std::count_if(g_handles.begin(), g_handles.end(), [](const Handle& handle) { return handle.m_open; }));
}

void read_ahead_set(uint16_t bytes) { g_ahead_size = bytes; }

uint32_t read_calls(const std::string& name)
{
    auto found = g_read_calls.find(fake_name_key(name));
    return found == g_read_calls.end() ? 0 : found->second;
}

void disk_space_set(uint32_t bytes) { g_disk_space = bytes; }

void standard_input_set(const std::string& bytes)
{
    g_standard_input = bytes;
    g_input_position = 0;
}

std::string standard_output() { return g_standard_output; }
std::string standard_error() { return g_standard_error; }

bool standard_output_is_stop_line(uint8_t code)
{
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", code);
    std::regex line(std::string("Runtime error ") + digits + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
    return std::regex_match(g_standard_output, line);
}
void standard_output_is_device(bool device) { g_output_device = device; }

void failure_add(Operation operation, const std::string& name, uint16_t code, uint32_t passes)
{
    g_failures.push_back(Failure{operation, fake_name_key(name), code, passes});
}

}  // namespace fake

namespace platform {

char directory_separator() { return '\\'; }

// A lone LF is an ordinary byte in a DOS text file.
bool lone_line_feed_ends_line() { return false; }

// As on DOS, whose rename removes the target first.
bool file_rename_replaces() { return false; }

uint8_t file_name_limit() { return NAME_LIMIT; }

uint16_t file_open(const char* name, Access access, FileHandle* handle)
{
    std::string key = fake_name_key(name);
    if (uint16_t code = open_check(Operation::open, key))
        return code;
    auto found = g_files.find(key);
    if (found == g_files.end())
        return FILE_NOT_FOUND;
    if (access == Access::read_write && found->second.m_read_only)
        return ACCESS_DENIED;
    return handle_take(key, access == Access::read_write, handle);
}

uint16_t file_create(const char* name, FileHandle* handle)
{
    std::string key = fake_name_key(name);
    if (uint16_t code = open_check(Operation::create, key))
        return code;
    auto found = g_files.find(key);
    if (found != g_files.end() && found->second.m_read_only)
        return ACCESS_DENIED;
    if (uint16_t code = handle_take(key, true, handle))
        return code;
    if (found == g_files.end()) {
        g_files[key] = File{name, "", false};
    } else {
        g_disk_space += found->second.m_bytes.size();
        found->second.m_bytes.clear();
    }
    return 0;
}

uint16_t file_read(FileHandle handle, void* buffer, uint16_t count, uint16_t* got)
{
    *got = 0;
    if (is_open(handle))
        ++g_read_calls[key_of(handle)];
    if (!is_open(handle))
        return INVALID_HANDLE;
    if (uint16_t code = scripted_failure(fake::Operation::read, key_of(handle)))
        return code;
    const std::string* bytes = nullptr;
    size_t* position = nullptr;
    size_t file_position = 0;
    if (handle == STANDARD_INPUT) {
        bytes = &g_standard_input;
        position = &g_input_position;
    } else if (is_standard(handle)) {
        return ACCESS_DENIED;
    } else if (File* file = file_of(handle)) {
        bytes = &file->m_bytes;
        file_position = g_handles[handle].m_position;
        position = &file_position;
    } else {
        return INVALID_HANDLE;
    }
    size_t available = *position < bytes->size() ? bytes->size() - *position : 0;
    *got = static_cast<uint16_t>(std::min<size_t>(count, available));
    std::copy_n(bytes->data() + *position, *got, static_cast<char*>(buffer));
    *position += *got;
    if (!is_standard(handle))
        g_handles[handle].m_position = static_cast<uint32_t>(file_position);
    return 0;
}

uint16_t file_ahead(FileHandle handle, const char** bytes, uint16_t* count)
{
    *bytes = nullptr;
    *count = 0;
    if (g_ahead_size == 0 || is_standard(handle) || !is_open(handle))
        return 0;
    if (uint16_t code = scripted_failure(fake::Operation::read, key_of(handle)))
        return code;
    const File* file = file_of(handle);
    if (file == nullptr)
        return INVALID_HANDLE;
    size_t position = g_handles[handle].m_position;
    size_t available = position < file->m_bytes.size() ? file->m_bytes.size() - position : 0;
    *bytes = file->m_bytes.data() + position;
    *count = static_cast<uint16_t>(std::min<size_t>(g_ahead_size, available));
    return 0;
}

void file_pass(FileHandle handle, uint16_t count)
{
    if (!is_standard(handle) && is_open(handle))
        g_handles[handle].m_position += count;
}

uint16_t file_write(FileHandle handle, const void* buffer, uint16_t count, uint16_t* written)
{
    *written = 0;
    if (!is_open(handle))
        return INVALID_HANDLE;
    if (uint16_t code = scripted_failure(fake::Operation::write, key_of(handle)))
        return code;
    const char* bytes = static_cast<const char*>(buffer);
    if (handle == STANDARD_OUTPUT || handle == STANDARD_ERROR) {
        (handle == STANDARD_OUTPUT ? g_standard_output : g_standard_error).append(bytes, count);
        *written = count;
        return 0;
    }
    Handle& open = g_handles[handle];
    if (is_standard(handle) || !open.m_writable)
        return ACCESS_DENIED;
    if (file_of(handle) == nullptr)
        return INVALID_HANDLE;
    File& file = *file_of(handle);
    uint16_t part = room_for(file, open.m_position, count);
    size_t end = size_t{open.m_position} + part;
    if (end > file.m_bytes.size()) {
        g_disk_space -= end - file.m_bytes.size();
        file.m_bytes.resize(end, '\0');
    }
    std::copy_n(bytes, part, file.m_bytes.begin() + open.m_position);
    open.m_position = static_cast<uint32_t>(end);
    *written = part;
    return 0;
}

uint16_t file_close(FileHandle handle)
{
    if (!is_open(handle))
        return INVALID_HANDLE;
    if (is_standard(handle))
        return 0;
    uint16_t code = scripted_failure(fake::Operation::close, key_of(handle));
    // The handle is free again even when the close fails, as DOS frees it.
    g_handles[handle] = Handle{};
    return code;
}

uint16_t file_seek(FileHandle handle, int32_t offset, SeekFrom from, uint32_t* position)
{
    if (!is_open(handle))
        return INVALID_HANDLE;
    if (uint16_t code = scripted_failure(fake::Operation::seek, key_of(handle)))
        return code;
    if (is_standard(handle)) {
        *position = 0;
        return 0;
    }
    Handle& open = g_handles[handle];
    int64_t base = 0;
    if (from == SeekFrom::current)
        base = open.m_position;
    else if (from == SeekFrom::end)
        base = file_of(handle) != nullptr ? static_cast<int64_t>(file_of(handle)->m_bytes.size()) : 0;
    int64_t target = base + offset;
    if (target < 0)
        return SEEK_ERROR;
    open.m_position = static_cast<uint32_t>(target);
    *position = open.m_position;
    return 0;
}

uint16_t file_truncate(FileHandle handle)
{
    if (!is_open(handle))
        return INVALID_HANDLE;
    if (uint16_t code = scripted_failure(fake::Operation::truncate, key_of(handle)))
        return code;
    if (is_standard(handle))
        return 0;
    Handle& open = g_handles[handle];
    if (!open.m_writable)
        return ACCESS_DENIED;
    if (file_of(handle) == nullptr)
        return INVALID_HANDLE;
    std::string& bytes = file_of(handle)->m_bytes;
    if (open.m_position < bytes.size()) {
        g_disk_space += bytes.size() - open.m_position;
        bytes.resize(open.m_position);
    }
    return 0;
}

bool file_is_device(FileHandle handle)
{
    if (handle == STANDARD_OUTPUT)
        return g_output_device;
    return is_standard(handle);
}

uint16_t file_rename(const char* from, const char* to)
{
    std::string from_key = fake_name_key(from);
    std::string to_key = fake_name_key(to);
    if (uint16_t code = scripted_failure(fake::Operation::rename, from_key))
        return code;
    if (uint16_t code = name_check(from_key))
        return code;
    if (uint16_t code = name_check(to_key))
        return code;
    auto source = g_files.find(from_key);
    if (source == g_files.end())
        return g_directories.contains(from_key) ? ACCESS_DENIED : FILE_NOT_FOUND;
    if (g_directories.contains(to_key))
        return ACCESS_DENIED;
    auto target = g_files.find(to_key);
    if (target != g_files.end() && target != source) {
        if (target->second.m_read_only)
            return ACCESS_DENIED;
        g_disk_space += target->second.m_bytes.size();
    }
    File moved = source->second;
    moved.m_name = to;
    g_files.erase(source);
    g_files[to_key] = moved;
    return 0;
}

uint16_t file_rename_final(const char* from, const char* to) { return file_rename(from, to); }

// The fake platform, a DOS, returns DOS codes only.
const char* system_error_words() { return ""; }

uint16_t file_remove(const char* name)
{
    std::string key = fake_name_key(name);
    if (uint16_t code = scripted_failure(fake::Operation::remove, key))
        return code;
    if (uint16_t code = name_check(key))
        return code;
    if (g_directories.contains(key))
        return ACCESS_DENIED;
    auto found = g_files.find(key);
    if (found == g_files.end())
        return FILE_NOT_FOUND;
    if (found->second.m_read_only)
        return ACCESS_DENIED;
    g_disk_space += found->second.m_bytes.size();
    g_files.erase(found);
    return 0;
}

}  // namespace platform
