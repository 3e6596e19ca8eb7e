// Writing a file anew through a temporary file beside it.
//
// Portable code: no operating-system calls here; files are reached through platform.h only.
#include "common/file_anew.h"

#include "platform/files.h"

namespace {

constexpr uint16_t NAME_ROOM = 256;
constexpr char TEMPORARY_EXTENSION[] = "$$$";

// The file being replaced, NUL-terminated.
char g_target[NAME_ROOM];
bool g_durable = true;

// The temporary file's name for target: its extension, if its last component has one,
// replaced by "$$$", else ".$$$" added. Empty when it does not fit.
StringView temporary_name_for(const char* target, char (&temporary)[NAME_ROOM + 4])
{
    char separator = platform::directory_separator();
    uint16_t length = 0;
    uint16_t extension_at = 0;
    for (; target[length] != '\0'; ++length) {
        if (target[length] == '\\' || target[length] == separator)
            extension_at = 0;
        else if (target[length] == '.')
            extension_at = length;
    }
    uint16_t stem = extension_at != 0 ? extension_at : length;
    __builtin_memcpy(temporary, target, stem);
    temporary[stem] = '.';
    __builtin_memcpy(temporary + stem + 1, TEMPORARY_EXTENSION, sizeof TEMPORARY_EXTENSION);
    return StringView(temporary, static_cast<uint16_t>(stem + sizeof TEMPORARY_EXTENSION));
}

void copy_terminated(StringView name, char (&given)[NAME_ROOM])
{
    uint16_t length = name.m_length < NAME_ROOM - 1 ? name.m_length : NAME_ROOM - 1;
    __builtin_memcpy(given, name.m_data, length);
    given[length] = '\0';
}

}  // namespace

void text_create_anew(TextFile& file, StringView name, platform::NameLookup lookup)
{
    char given[NAME_ROOM];
    copy_terminated(name, given);
    if (uint16_t code = platform::file_final_name(given, lookup, g_target, NAME_ROOM)) {
        g_target[0] = '\0';
        text_assign(file, name);
        io_error_set(code);
        return;
    }
    char temporary[NAME_ROOM + 4];
    text_assign(file, temporary_name_for(g_target, temporary));
    text_create_new(file);
}

void text_recover_anew(StringView name)
{
    if (platform::file_rename_replaces())
        return;
    char given[NAME_ROOM];
    copy_terminated(name, given);
    platform::FileHandle handle;
    uint16_t code = platform::file_open(given, platform::Access::read_only, &handle);
    if (code == 0)
        platform::file_close(handle);
    if (code != platform::FILE_NOT_FOUND)
        return;
    char temporary[NAME_ROOM + 4];
    temporary_name_for(given, temporary);
    platform::file_rename(temporary, given);
}

void text_anew_durable(bool durable) { g_durable = durable; }

uint16_t text_commit_anew(TextFile& file)
{
    // A start that failed created nothing to commit or to remove.
    if (file.m_state != TextFileState::output) {
        uint16_t code = io_error_take();
        return code != 0 ? code : platform::FILE_NOT_OPEN;
    }
    if (g_durable)
        text_sync(file);
    text_close(file);
    uint16_t code = io_error_take();
    if (code == 0)
        code = platform::file_rename_final(file.m_name, g_target);
    if (code != 0) {
        platform::file_remove(file.m_name);
        return code;
    }
    if (g_durable)
        platform::file_sync_directory_of(g_target);
    return 0;
}
