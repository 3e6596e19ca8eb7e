// The fake platform's answers, as DOS gives them, to the calls that write a file anew, share a
// judging directory and refuse long names: DOS has no links, runs one program at a time and
// has always cut names at 79 characters.
#include <cstring>

#include "platform/files.h"

namespace platform {

bool long_file_name_refused() { return false; }

void directory_lock() {}

void directory_unlock() {}

uint16_t file_create_new(const char* name, FileHandle* handle)
{
    uint16_t removed = file_remove(name);
    if (removed != 0 && removed != FILE_NOT_FOUND)
        return removed;
    return file_create(name, handle);
}

uint16_t file_sync(FileHandle) { return 0; }

uint16_t file_final_name(const char* name, NameLookup, char* target, uint16_t capacity)
{
    size_t length = std::strlen(name);
    if (length + 1 > capacity)
        return PATH_NOT_FOUND;
    std::memcpy(target, name, length + 1);
    return 0;
}

void file_sync_directory_of(const char*) {}

}  // namespace platform
