// The child's box on Linux: the namespaces beside the PID one, and the words of its pieces.
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/box/linux_box_pieces.h"
#include "platform/linux/linux_syscalls.h"

namespace {

struct PieceWords {
    uint32_t m_piece;
    const char* m_words;
};

const PieceWords PIECE_WORDS[] = {
    {LINUX_BOX_PROCESSES, "process namespace"},
    {LINUX_BOX_NETWORK, "network namespace"},
    {LINUX_BOX_IPC, "IPC namespace"},
    {LINUX_BOX_MOUNTS, "mount namespace"},
    {LINUX_BOX_VIEW_ROOT, "view of the system's folders alone"},
    {LINUX_BOX_DEVICES, "devices"},
    {LINUX_BOX_TMP, "private /tmp and /dev/shm"},
    {LINUX_BOX_PROC, "own /proc"},
    {LINUX_BOX_HIDDEN, "HOURVANE_HIDE folders"},
    {LINUX_BOX_WORK, "writable working folder"},
    {LINUX_BOX_SHOWN, "HOURVANE_SHOW folders"},
    {LINUX_BOX_ROOT_ONLY, "root-only files of /etc covered"},
};

}  // namespace

unsigned long linux_box_namespace_flags(const platform::BoxRequest& box)
{
    unsigned long flags = CLONE_NEWIPC | CLONE_NEWNS;
    if (!box.m_network)
        flags |= CLONE_NEWNET;
    return flags;
}

uint32_t linux_box_enter_namespaces(const platform::BoxRequest& box, unsigned long made, unsigned long which)
{
    const struct {
        unsigned long m_flag;
        uint32_t m_piece;
    } namespaces[]
        = {{CLONE_NEWNET, LINUX_BOX_NETWORK}, {CLONE_NEWIPC, LINUX_BOX_IPC}, {CLONE_NEWNS, LINUX_BOX_MOUNTS}};
    uint32_t missing = 0;
    unsigned long wanted = linux_box_namespace_flags(box) & which;
    for (const auto& space : namespaces) {
        if ((wanted & space.m_flag) == 0)
            continue;
        if ((made & space.m_flag) == 0 && space.m_flag == CLONE_NEWNET && linux_box_network_join())
            continue;
        if ((made & space.m_flag) == 0 && g_linux_program_calls.unshare(static_cast<int>(space.m_flag)) != 0)
            missing |= space.m_piece;
        else if (space.m_flag == CLONE_NEWNET && !linux_box_loopback_up())
            missing |= space.m_piece;
    }
    return missing;
}

void linux_box_piece_words(uint32_t pieces, char* line, size_t room)
{
    size_t used = 0;
    line[0] = '\0';
    for (const PieceWords& piece : PIECE_WORDS) {
        if ((pieces & piece.m_piece) == 0)
            continue;
        const char* separator = used == 0 ? "" : ", ";
        size_t length = strlen(separator) + strlen(piece.m_words);
        if (used + length + 1 > room)
            break;
        memcpy(line + used, separator, strlen(separator));
        memcpy(line + used + strlen(separator), piece.m_words, strlen(piece.m_words) + 1);
        used += length;
    }
}
