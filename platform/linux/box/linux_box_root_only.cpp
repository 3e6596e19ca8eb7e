// The box of a program that runs as uid 0 (a runner of root's without a user for it): the files
// and folders of /etc that only root may read are covered in its view. Without capabilities,
// uid 0 still reads what root owns and opens to its owner alone (/etc/shadow, the ssh host keys,
// /etc/ssl/private); a user of its own could not.
#include "platform/linux/box/linux_box_root_only.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

// The empty file mounted over each file covered, in the box's own /tmp while the view is made:
// nobody may open it.
constexpr const char* COVER = "/tmp/.root-only";
constexpr unsigned long QUIET = MS_NOSUID | MS_NODEV | MS_NOEXEC;

bool g_covered_all = true;

// What a user who is not root could not read: a file without read for others, a folder without
// reading or entering for others.
bool posix_root_only(const struct stat* status)
{
    if (S_ISREG(status->st_mode))
        return (status->st_mode & S_IROTH) == 0;
    if (S_ISDIR(status->st_mode))
        return (status->st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH);
    return false;
}

bool posix_cover_file(const char* path)
{
    return g_linux_program_calls.mount(COVER, path, nullptr, MS_BIND, nullptr) == 0
        && g_linux_program_calls.mount(nullptr, path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | QUIET, nullptr) == 0;
}

int posix_cover(const char* path, const struct stat* status, int kind, FTW* place)
{
    if (place->level == 0 || kind == FTW_SL || kind == FTW_NS || !posix_root_only(status))
        return FTW_CONTINUE;
    bool folder = S_ISDIR(status->st_mode);
    bool covered = folder
        ? g_linux_program_calls.mount("tmpfs", path, "tmpfs", QUIET | MS_RDONLY, "size=4k,nr_inodes=16,mode=0000") == 0
        : posix_cover_file(path);
    g_covered_all = g_covered_all && covered;
    return folder ? FTW_SKIP_SUBTREE : FTW_CONTINUE;
}

}  // namespace

bool linux_box_cover_root_only()
{
    int cover = g_linux_syscalls.open(COVER, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
    if (cover < 0)
        return false;
    g_linux_syscalls.close(cover);
    g_covered_all = true;
    bool walked = nftw("/etc", posix_cover, 16, FTW_PHYS | FTW_MOUNT | FTW_ACTIONRETVAL) == 0;
    // The covers stay mounted; the name goes: the program finds its /tmp empty.
    bool removed = g_linux_syscalls.unlink(COVER) == 0;
    return walked && removed && g_covered_all;
}
