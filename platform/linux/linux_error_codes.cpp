// The one mapping of Linux error numbers to the codes of the file services.
#include "platform/linux/linux_error_codes.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "platform/linux/files/linux_file_names.h"

namespace {

// The words of the last errno that no code stands for.
char g_system_error_words[128];

uint16_t system_error(int error)
{
    snprintf(g_system_error_words, sizeof g_system_error_words, "errno %d: %s", error, strerror(error));
    return platform::SYSTEM_ERROR;
}

}  // namespace

// Each errno is mapped to the DOS code of the same fault; one that DOS has no code for is the
// system's own error, never a DOS code that it happens to equal in number.
uint16_t linux_error_code(int error, const char* path)
{
    using namespace platform;
    switch (error) {
    case ENOENT: return path != nullptr && !linux_parent_exists(path) ? PATH_NOT_FOUND : FILE_NOT_FOUND;
    // A name that cannot lead to a file: a part of it that is no directory, too long a name,
    // links that go round.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return NO_FREE_HANDLE;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return ACCESS_DENIED;
    case EBADF: return INVALID_HANDLE;
    case ENOMEM:
    case E2BIG: return NOT_ENOUGH_MEMORY;
    case ENOEXEC:
    case ELIBBAD: return NOT_A_PROGRAM;
    case EXDEV: return NOT_SAME_DEVICE;
    // No room for the data: the disk, the user's quota, or the largest file allowed.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DISK_FULL;
    case EROFS: return HARDWARE_ERROR;
    case EIO: return HARDWARE_ERROR + 4;
    default: return system_error(error);
    }
}

namespace platform {

const char* system_error_words() { return g_system_error_words; }

}  // namespace platform
