// The one mapping of Linux error numbers to the codes of the file services.
#include "common/platform/linux/linux_error_codes.h"

#include <errno.h>

#include "common/platform/linux/linux_file_names.h"
#include "common/platform/platform.h"

uint16_t linux_error_code(int error, const char* path)
{
    using namespace platform;
    switch (error) {
    case ENOENT: return path != nullptr && !linux_parent_exists(path) ? PATH_NOT_FOUND : FILE_NOT_FOUND;
    case ENOTDIR: return PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return NO_FREE_HANDLE;
    case EACCES:
    case EPERM:
    case EISDIR: return ACCESS_DENIED;
    case ENOMEM:
    case E2BIG: return NOT_ENOUGH_MEMORY;
    case ENOEXEC:
    case ELIBBAD: return NOT_A_PROGRAM;
    case ENOSPC: return DISK_FULL;
    case EROFS: return HARDWARE_ERROR;
    case EIO: return HARDWARE_ERROR + 4;
    default: return static_cast<uint16_t>(error);
    }
}
