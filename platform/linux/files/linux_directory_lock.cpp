// The lock of the current directory on Linux: an exclusive flock on the directory itself, so
// that no lock file is left behind and a program that dies lets go at once.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/linux/linux_syscalls.h"

namespace {

int g_locked_directory = -1;

}  // namespace

namespace platform {

void directory_lock()
{
    if (g_locked_directory >= 0)
        return;
    int fd = g_linux_syscalls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    while (g_linux_syscalls.flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            g_linux_syscalls.close(fd);
            return;
        }
    }
    g_locked_directory = fd;
}

void directory_unlock()
{
    if (g_locked_directory < 0)
        return;
    g_linux_syscalls.close(g_locked_directory);
    g_locked_directory = -1;
}

}  // namespace platform
