// The view of the file system inside the child's box on Linux, made by the keeper in the box's
// own mount namespace before the program starts.
//
// Everything is read-only, without set-user-id bits and without devices; the working folder is
// put back writable on top, and so are the few devices every program may use. /tmp and
// /dev/shm are empty tmpfs of the box's own, /proc is the box's PID namespace's, with the parts
// that reach the machine read-only (uid 0 without capabilities may still write files that root
// owns, such as /proc/sys), and
// each hidden folder is an empty read-only tmpfs, as is the machine's /run in a box with a
// network of its own. The copies of the working folder and of the
// devices are taken before the view is changed, and attached where they were once it is.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/box/linux_box_pieces.h"

namespace {

const char* const DEVICES[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom", "/dev/tty"};
constexpr int DEVICE_COUNT = sizeof DEVICES / sizeof DEVICES[0];
// Folders that the view replaces by its own: what lies below them is out of reach.
const char* const REPLACED[] = {"/tmp", "/dev", "/proc"};
constexpr int HIDDEN_MOST = 64;
constexpr unsigned long QUIET = MS_NOSUID | MS_NODEV | MS_NOEXEC;

char g_work[PATH_MAX];
char g_program[PATH_MAX];
char g_hidden[HIDDEN_MOST][PATH_MAX];
int g_hidden_count = 0;
// Where among the hidden folders the machine's /run is, or -1.
int g_run_at = -1;

// True when path is folder or lies below it.
bool posix_below(const char* path, const char* folder)
{
    size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

bool posix_below_replaced_folder(const char* path)
{
    for (const char* folder : REPLACED)
        if (posix_below(path, folder))
            return true;
    return false;
}

bool posix_below_hidden(const char* path)
{
    for (int at = 0; at < g_hidden_count; ++at)
        if (posix_below(path, g_hidden[at]))
            return true;
    return false;
}

bool posix_replaced(const char* path) { return posix_below_replaced_folder(path) || posix_below_hidden(path); }

enum class Hiding { added, covered_already, no_folder, no_room };

// Whether a copy the view puts back may bring path back from below a hidden folder: it lies
// inside the working folder, or is the program's folder or lies inside it.
bool posix_may_come_back(const char* path)
{
    const char* slash = strrchr(g_program, '/');
    size_t folder = slash != nullptr ? static_cast<size_t>(slash - g_program) : 0;
    bool in_program
        = slash != nullptr && strncmp(path, g_program, folder) == 0 && (path[folder] == '/' || path[folder] == '\0');
    bool in_work = posix_below(path, g_work) && strcmp(path, g_work) != 0;
    return in_work || in_program;
}

// Whether the hidden folder found is covered with one that holds it: true unless a copy may
// bring it back.
bool posix_held(const char* found, const char* holder)
{
    return strcmp(found, holder) == 0 || (posix_below(found, holder) && !posix_may_come_back(found));
}

// Adds the folder name leads to to the hidden ones, unless one of them holds it already; it
// takes the place of those it holds. Room is looked for only once they are gone.
Hiding posix_add_hidden(const char* name)
{
    char found[PATH_MAX];
    struct stat status;
    if (realpath(name, found) == nullptr || stat(found, &status) != 0 || !S_ISDIR(status.st_mode))
        return Hiding::no_folder;
    for (int at = 0; at < g_hidden_count; ++at)
        if (posix_held(found, g_hidden[at]))
            return Hiding::covered_already;
    int kept = 0;
    for (int at = 0; at < g_hidden_count; ++at) {
        if (posix_held(g_hidden[at], found))
            continue;
        if (kept != at)
            memcpy(g_hidden[kept], g_hidden[at], strlen(g_hidden[at]) + 1);
        ++kept;
    }
    g_hidden_count = kept;
    if (g_hidden_count == HIDDEN_MOST)
        return Hiding::no_room;
    memcpy(g_hidden[g_hidden_count++], found, strlen(found) + 1);
    return Hiding::added;
}

// The hidden list's folders as they are found; false when one of them is not a folder or the
// list holds more than the view keeps. Folders below a hidden one are empty anyway, unless the
// working folder's or the program's copy brings them back; those below a folder the view
// replaces are kept, as the program's folder may be put back around them.
bool posix_find_hidden(const char* list)
{
    g_hidden_count = 0;
    bool whole = true;
    char name[PATH_MAX];
    while (*list != '\0') {
        const char* end = strchr(list, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - list) : strlen(list);
        if (length >= sizeof name) {
            whole = false;
        } else if (length > 0) {
            memcpy(name, list, length);
            name[length] = '\0';
            Hiding hiding = posix_add_hidden(name);
            whole = whole && (hiding == Hiding::added || hiding == Hiding::covered_already);
        }
        list += length;
        if (*list == ':')
            ++list;
    }
    return whole;
}

// The machine's services keep their sockets in /run (the message bus, the service manager's
// own, a container engine's), and a read-only view does not keep a program from connecting to
// a socket it may write. In a box of its own network, /run is hidden as the judge's folders
// are; a run that keeps the machine's network keeps its services in reach. False when /run is
// there and cannot be hidden.
bool posix_run_hidden() { return (linux_box_namespace_flags() & CLONE_NEWNET) != 0; }

bool posix_find_run()
{
    g_run_at = -1;
    if (!posix_run_hidden())
        return true;
    Hiding hiding = posix_add_hidden("/run");
    if (hiding == Hiding::added)
        g_run_at = g_hidden_count - 1;
    return hiding != Hiding::no_room;
}

// The piece a hidden folder that could not be covered takes from the box.
uint32_t posix_hidden_piece(int at) { return at == g_run_at ? LINUX_BOX_RUN : LINUX_BOX_HIDDEN; }

// Every piece of the view this box was to have.
uint32_t posix_whole_view() { return LINUX_BOX_VIEW | (posix_run_hidden() ? LINUX_BOX_RUN : 0u); }

// Makes the folders on the way to path, and path itself (a folder, or an empty file to mount
// a file on), where they are missing: inside the view's own tmpfs.
void posix_make_path(const char* path, bool file)
{
    char prefix[PATH_MAX];
    size_t length = strlen(path);
    for (size_t at = 1; at <= length; ++at) {
        if (at < length && path[at] != '/')
            continue;
        memcpy(prefix, path, at);
        prefix[at] = '\0';
        if (at == length && file) {
            int made = open(prefix, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (made >= 0)
                close(made);
        } else {
            mkdir(prefix, 0755);
        }
    }
}

bool posix_attach(int tree, const char* path, bool file)
{
    if (tree < 0)
        return false;
    posix_make_path(path, file);
    return move_mount(tree, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH) == 0;
}

bool posix_folder_exists(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool posix_mount_tmp(const char* path, uint32_t kib)
{
    if (!posix_folder_exists(path))
        return true;
    char options[80];
    // The files' entries take memory beside their data: one per KiB.
    uint32_t inodes = kib < 64 ? 64 : kib;
    snprintf(options, sizeof options, "size=%uk,nr_inodes=%u,mode=1777", kib, inodes);
    return mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
}

// The parts of /proc that reach beyond the box's processes: uid 0, even without a capability,
// may write the files there that root owns (kernel settings, the host name, a system request).
const char* const PROC_OF_THE_MACHINE[] = {"/proc/sys", "/proc/sysrq-trigger", "/proc/irq", "/proc/bus"};

bool posix_set(int directory, const char* path, unsigned flags, uint64_t set);

bool posix_mount_proc()
{
    // Writable for the program's own files (its oom_score_adj), read-only where it reaches the
    // machine.
    if (mount("proc", "/proc", "proc", QUIET, nullptr) == 0) {
        bool closed = true;
        for (const char* part : PROC_OF_THE_MACHINE) {
            struct stat status;
            if (lstat(part, &status) != 0)
                continue;
            closed = closed && mount(part, part, nullptr, MS_BIND | MS_REC, nullptr) == 0
                && posix_set(AT_FDCWD, part, AT_RECURSIVE, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV);
        }
        if (closed)
            return true;
        umount2("/proc", MNT_DETACH);
    }
    // Without a /proc of its own, the box sees none: the machine's would show its processes.
    mount("tmpfs", "/proc", "tmpfs", QUIET | MS_RDONLY, "size=4k,nr_inodes=16,mode=0555");
    return false;
}

bool posix_set(int directory, const char* path, unsigned flags, uint64_t set)
{
    mount_attr attributes = {};
    attributes.attr_set = set;
    return mount_setattr(directory, path, flags, &attributes, sizeof attributes) == 0;
}

// The program's real path, found before the hidden folders: a copy of its folder may bring back
// what lies below one of them. Empty when it has none.
void posix_find_program(const char* program)
{
    if (realpath(program, g_program) == nullptr)
        g_program[0] = '\0';
}

// A program started from a folder the view replaces (a judge's contest under /tmp) is put back
// where it was, read-only, with the files beside it that it may read (its own folder), unless
// that folder is one the view replaces as a whole: then the program alone. Nothing when it is
// in reach anyway. Returns the copy to attach at g_program, or -1.
int posix_take_program(bool* folder)
{
    if (g_program[0] == '\0' || !posix_replaced(g_program) || posix_below(g_program, g_work))
        return -1;
    char* slash = strrchr(g_program, '/');
    *slash = '\0';
    *folder = !posix_below(g_work, g_program);
    for (const char* replaced : REPLACED)
        *folder = *folder && strcmp(g_program, replaced) != 0 && strcmp(g_program, "/dev/shm") != 0;
    for (int at = 0; at < g_hidden_count; ++at)
        *folder = *folder && strcmp(g_program, g_hidden[at]) != 0;
    if (!*folder)
        *slash = '/';
    int tree = open_tree(AT_FDCWD, g_program, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
    if (tree >= 0)
        posix_set(tree, "", AT_EMPTY_PATH, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV);
    return tree;
}

// Whether a hidden folder lies inside the working folder or inside the program's folder that
// the view puts back.
bool posix_hidden_inside(const char* hidden, bool program_put_back)
{
    bool in_work = posix_below(hidden, g_work) && strcmp(hidden, g_work) != 0;
    bool in_program = program_put_back && posix_below(hidden, g_program) && strcmp(hidden, g_program) != 0;
    return in_work || in_program;
}

// Whether a hidden folder lies inside another one, whose cover hides it too: unless it lies
// inside the working folder or the program's folder and the other outside them, as their copies,
// put back after the other was covered, bring it back.
bool posix_covered_by_another(int at, bool program_put_back)
{
    for (int other = 0; other < g_hidden_count; ++other)
        if (other != at && posix_below(g_hidden[at], g_hidden[other])
            && (posix_hidden_inside(g_hidden[other], program_put_back)
                || !posix_hidden_inside(g_hidden[at], program_put_back)))
            return true;
    return false;
}

bool posix_hide(const char* hidden)
{
    return mount("tmpfs", hidden, "tmpfs", QUIET, "size=4k,nr_inodes=64,mode=0755") == 0;
}

}  // namespace

uint32_t linux_box_make_view(const char* program)
{
    const platform::BoxRequest& request = linux_box_request();
    if (getcwd(g_work, sizeof g_work) == nullptr)
        return posix_whole_view();
    int work = open_tree(AT_FDCWD, ".", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
    // A kernel without the calls of the new mount interface: the view stays the machine's.
    if (work < 0)
        return posix_whole_view();
    uint32_t missing = 0;
    posix_find_program(program);
    if (!posix_find_hidden(request.m_hidden))
        missing |= LINUX_BOX_HIDDEN;
    if (!posix_find_run())
        missing |= LINUX_BOX_RUN;
    bool program_folder = false;
    int program_tree = posix_take_program(&program_folder);
    int devices[DEVICE_COUNT];
    bool devices_taken = true;
    for (int at = 0; at < DEVICE_COUNT; ++at) {
        devices[at] = open_tree(AT_FDCWD, DEVICES[at], OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
        // A device the machine does not have (no /dev/tty in some containers) is none to keep.
        devices_taken = devices_taken && (devices[at] >= 0 || errno == ENOENT);
    }

    mount_attr everything = {};
    everything.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | (devices_taken ? MOUNT_ATTR_NODEV : 0);
    // Nothing of the view reaches the machine's mounts, nor theirs the view.
    everything.propagation = MS_PRIVATE;
    if (mount_setattr(AT_FDCWD, "/", AT_RECURSIVE, &everything, sizeof everything) != 0) {
        missing |= LINUX_BOX_READ_ONLY;
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
    if (!posix_mount_tmp("/tmp", request.m_tmp_kib) || !posix_mount_tmp("/dev/shm", request.m_tmp_kib))
        missing |= LINUX_BOX_TMP;
    // The box's message queues, as its IPC namespace holds them.
    if (posix_folder_exists("/dev/mqueue") && mount("mqueue", "/dev/mqueue", "mqueue", QUIET, nullptr) != 0)
        missing |= LINUX_BOX_IPC;
    if (!posix_mount_proc())
        missing |= LINUX_BOX_PROC;
    // A hidden folder that holds the working folder or the program is covered before they are
    // put back; one inside them only after, or their copies would show it again.
    // One below a folder the view replaces, or below another hidden one, is out of sight unless
    // a copy brings it back.
    bool program_put_back = program_tree >= 0;
    bool hidden_covered[HIDDEN_MOST] = {};
    for (int at = 0; at < g_hidden_count; ++at) {
        if (posix_hidden_inside(g_hidden[at], program_put_back) || posix_below_replaced_folder(g_hidden[at])
            || posix_covered_by_another(at, program_put_back))
            continue;
        hidden_covered[at] = posix_hide(g_hidden[at]);
        if (!hidden_covered[at])
            missing |= posix_hidden_piece(at);
    }
    for (int at = 0; at < DEVICE_COUNT; ++at)
        if (devices_taken && devices[at] >= 0 && !posix_attach(devices[at], DEVICES[at], true))
            missing |= LINUX_BOX_DEVICES;
    if (!devices_taken)
        missing |= LINUX_BOX_DEVICES;

    // The program's folder first: the working folder may lie below it.
    if (program_tree >= 0)
        posix_attach(program_tree, g_program, !program_folder);
    posix_set(work, "", AT_EMPTY_PATH | AT_RECURSIVE, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV);
    // The root folder as the working folder would make the whole file system writable: it
    // stays read-only with the rest, and the box lacks its writable working folder.
    bool root = strcmp(g_work, "/") == 0;
    if (root || !posix_attach(work, g_work, false) || chdir(g_work) != 0)
        missing |= LINUX_BOX_WORK;
    for (int at = 0; at < g_hidden_count; ++at) {
        if (!posix_hidden_inside(g_hidden[at], program_put_back) || posix_covered_by_another(at, program_put_back))
            continue;
        hidden_covered[at] = posix_hide(g_hidden[at]);
        if (!hidden_covered[at])
            missing |= posix_hidden_piece(at);
    }
    // Read-only only now: the working folder or the program may lie below a hidden folder.
    for (int at = 0; at < g_hidden_count; ++at)
        if (hidden_covered[at] && !posix_set(AT_FDCWD, g_hidden[at], 0, MOUNT_ATTR_RDONLY))
            missing |= posix_hidden_piece(at);

    close(work);
    if (program_tree >= 0)
        close(program_tree);
    for (int device : devices)
        if (device >= 0)
            close(device);
    return missing;
}
