// The lock of the current directory on Linux: an exclusive flock on the directory itself, so
// that no lock file is left behind and a program that dies lets go at once.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/platform/platform.h"

namespace {

int g_locked_directory = -1;

}  // namespace

namespace platform {

void directory_lock()
{
    if (g_locked_directory >= 0)
        return;
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return;
        }
    }
    g_locked_directory = fd;
}

void directory_unlock()
{
    if (g_locked_directory < 0)
        return;
    close(g_locked_directory);
    g_locked_directory = -1;
}

}  // namespace platform
