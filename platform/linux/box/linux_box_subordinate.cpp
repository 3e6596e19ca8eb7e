// The box of a program that runs as a subordinate id of a caller who is not root.
#include "platform/linux/box/linux_box_subordinate.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"
#include "platform/linux/program/linux_child_user.h"

namespace {

// Runs TOOL PID OWN OWN 1 ID ID 1 and waits for it: true when it ended with 0.
bool posix_map(const char* tool, pid_t keeper, unsigned long own, unsigned long id)
{
    char words[4][24];
    snprintf(words[0], sizeof words[0], "%d", static_cast<int>(keeper));
    snprintf(words[1], sizeof words[1], "%lu", own);
    snprintf(words[2], sizeof words[2], "%lu", id);
    snprintf(words[3], sizeof words[3], "1");
    char* arguments[]
        = {const_cast<char*>(tool), words[0], words[1], words[1], words[3], words[2], words[2], words[3], nullptr};
    char* environment[] = {nullptr};
    // The runner holds its signals back while it makes the box: the tool starts with none held.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&attributes, &every);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t mapper = -1;
    int error = g_linux_program_calls.posix_spawn(&mapper, tool, nullptr, &attributes, arguments, environment);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;
    int status = 0;
    while (g_linux_program_calls.waitpid(mapper, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uid_t g_program_user = 0;

// What the program's user made, open to others (the caller among them): files to read,
// folders to list, enter and empty; set-id bits go.
int posix_open_up(const char* path, const struct stat* status, int kind, FTW*)
{
    if (status->st_uid != g_program_user || kind == FTW_SL || kind == FTW_NS)
        return 0;
    mode_t others = kind == FTW_D || kind == FTW_DNR ? S_IRWXO : S_IROTH;
    g_linux_program_calls.chmod(path, (status->st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) | others);
    return 0;
}

}  // namespace

bool linux_box_map_subordinate(pid_t keeper, const platform::ProgramUser& user, int command)
{
    bool mapped = posix_map(LINUX_NEWUIDMAP, keeper, geteuid(), user.m_id)
        && posix_map(LINUX_NEWGIDMAP, keeper, getegid(), user.m_group);
    char answer = mapped ? LINUX_BOX_MAPPED : LINUX_BOX_NOT_MAPPED;
    while (g_linux_syscalls.write(command, &answer, 1) < 0 && errno == EINTR) {}
    return mapped;
}

void linux_box_hand_back(const platform::ProgramUser& user)
{
    g_program_user = static_cast<uid_t>(user.m_id);
    // Folders before what they hold, so that one the program closed to all is open below it
    // (the keeper may anyway: it holds the namespace's capabilities over the program's files).
    nftw(".", posix_open_up, 16, FTW_PHYS | FTW_MOUNT);
}
