// The view of the file system inside the child's box on Linux, made by the keeper in the box's
// own mount namespace before the program starts.
//
// The view is a root folder of its own, an empty tmpfs, that holds only what a program needs:
// the system's folders (/usr, /bin, /sbin, every /lib* and /etc, and those the request shows)
// read-only, without set-user-id bits and without devices; the working folder writable; the
// program's own folder read-only where it lies out of the view; /tmp and /dev/shm empty tmpfs of
// the box's own; a /dev of the few devices every program may use; /proc the box's PID
// namespace's, with the parts that reach the machine read-only (uid 0 without capabilities may
// still write files that root owns, such as /proc/sys). Nothing else of the machine is in it
// (/home, /root, /var, /srv, /opt, /mnt, /run, its /tmp), and each hidden folder that the view
// shows is an empty read-only tmpfs. The copies of the folders shown are taken before the view
// is made, and attached where they were on the machine.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/box/linux_box_pieces.h"
#include "platform/linux/linux_syscalls.h"

namespace {

const char* const DEVICES[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom", "/dev/tty"};
constexpr int DEVICE_COUNT = sizeof DEVICES / sizeof DEVICES[0];
// The links of every /dev, to the process's own descriptors.
const char* const DEVICE_LINKS[][2] = {{"/dev/fd", "/proc/self/fd"}, {"/dev/stdin", "/proc/self/fd/0"},
    {"/dev/stdout", "/proc/self/fd/1"}, {"/dev/stderr", "/proc/self/fd/2"}};
// The system's own folders, beside every /lib* of the root folder.
const char* const SYSTEM[] = {"/usr", "/bin", "/sbin", "/etc"};
// Folders that the view holds of its own: what the machine keeps below them is out of reach.
const char* const OWN[] = {"/tmp", "/dev", "/proc"};
// Where the view's root is made, in the keeper's copy of the machine's view: the first of these
// that is a folder.
const char* const ROOT_PLACES[] = {"/tmp", "/mnt", "/dev"};
constexpr int HIDDEN_MOST = 64;
constexpr int SHOWN_MOST = 64;
constexpr unsigned long QUIET = MS_NOSUID | MS_NODEV | MS_NOEXEC;
constexpr uint64_t SHOWN_READ_ONLY = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;

// A folder of the machine's that the view shows, or a link of the root folder (/lib on a
// system whose /usr holds everything).
struct Shown {
    char m_path[PATH_MAX];  // where it is, in the view as on the machine
    char m_link[PATH_MAX];  // what the link leads to; empty for a folder
    int m_tree;             // the folder's copy, read-only; -1 for a link
};

char g_work[PATH_MAX];
char g_program[PATH_MAX];
char g_hidden[HIDDEN_MOST][PATH_MAX];
int g_hidden_count = 0;
Shown g_shown[SHOWN_MOST];
int g_shown_count = 0;

// True when path is folder or lies below it.
bool posix_below(const char* path, const char* folder)
{
    size_t length = strlen(folder);
    if (length == 1 && folder[0] == '/')
        return path[0] == '/';
    return strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

bool posix_below_own_folder(const char* path)
{
    for (const char* folder : OWN)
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

bool posix_below_shown(const char* path)
{
    for (int at = 0; at < g_shown_count; ++at)
        if (g_shown[at].m_tree >= 0 && posix_below(path, g_shown[at].m_path))
            return true;
    return false;
}

// Whether the view, before the working folder and the program are put back, lacks path.
bool posix_out_of_view(const char* path)
{
    return posix_below_own_folder(path) || posix_below_hidden(path) || !posix_below_shown(path);
}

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
    if (g_linux_program_calls.realpath(name, found) == nullptr || g_linux_syscalls.stat(found, &status) != 0
        || !S_ISDIR(status.st_mode))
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

// Calls each for every name of a list of folders separated by ":"; false when a name is longer
// than a path or each said false for one.
template <typename Each>
bool posix_each_folder(const char* list, Each each)
{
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
            whole = each(name) && whole;
        }
        list += length;
        if (*list == ':')
            ++list;
    }
    return whole;
}

// The hidden list's folders as they are found; false when one of them is not a folder or the
// list holds more than the view keeps. Folders below a hidden one are empty anyway, unless the
// working folder's or the program's copy brings them back.
bool posix_find_hidden(const char* list)
{
    g_hidden_count = 0;
    return posix_each_folder(list, [](const char* name) {
        Hiding hiding = posix_add_hidden(name);
        return hiding == Hiding::added || hiding == Hiding::covered_already;
    });
}

bool posix_set(int directory, const char* path, unsigned flags, uint64_t set)
{
    mount_attr attributes = {};
    attributes.attr_set = set;
    return g_linux_program_calls.mount_setattr(directory, path, flags, &attributes, sizeof attributes) == 0;
}

// to = first and then second; false when that is longer than a path.
bool posix_join(char (&to)[PATH_MAX], const char* first, const char* second)
{
    size_t head = strlen(first);
    size_t tail = strlen(second);
    if (head + tail >= PATH_MAX)
        return false;
    memcpy(to, first, head);
    memcpy(to + head, second, tail + 1);
    return true;
}

bool posix_copy_text(char* to, const char* text)
{
    size_t length = strlen(text);
    if (length >= PATH_MAX)
        return false;
    memcpy(to, text, length + 1);
    return true;
}

// Adds a link of the view: path, leading to target.
bool posix_add_link(const char* path, const char* target)
{
    if (g_shown_count == SHOWN_MOST)
        return false;
    Shown& shown = g_shown[g_shown_count];
    if (!posix_copy_text(shown.m_path, path) || !posix_copy_text(shown.m_link, target) || shown.m_link[0] == '\0')
        return false;
    shown.m_tree = -1;
    ++g_shown_count;
    return true;
}

// Adds the folder name leads to, a read-only copy of it, where it is on the machine; and name
// itself as a link to it where name is one. A system folder that the machine lacks is none to
// show; a link of the root folder among them stays the link it is, to what it leads to.
bool posix_add_shown(const char* name, bool system)
{
    struct stat status;
    if (g_linux_syscalls.lstat(name, &status) != 0)
        return system && errno == ENOENT;
    if (system && S_ISLNK(status.st_mode)) {
        char target[PATH_MAX];
        ssize_t length = g_linux_syscalls.readlink(name, target, sizeof target - 1);
        if (length <= 0)
            return false;
        target[length] = '\0';
        return posix_add_link(name, target);
    }
    char found[PATH_MAX];
    if (g_linux_program_calls.realpath(name, found) == nullptr || g_linux_syscalls.stat(found, &status) != 0
        || !S_ISDIR(status.st_mode) || g_shown_count == SHOWN_MOST)
        return false;
    int tree = g_linux_program_calls.open_tree(AT_FDCWD, found, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
    if (tree < 0)
        return false;
    if (!posix_set(tree, "", AT_EMPTY_PATH | AT_RECURSIVE, SHOWN_READ_ONLY)) {
        g_linux_syscalls.close(tree);
        return false;
    }
    Shown& shown = g_shown[g_shown_count++];
    memcpy(shown.m_path, found, strlen(found) + 1);
    shown.m_link[0] = '\0';
    shown.m_tree = tree;
    return strcmp(found, name) == 0 || posix_add_link(name, found);
}

// The system's folders, those of the box's list, and the machine's /run where the box keeps
// the machine's network (its services' sockets, the resolver's files), as they are found; false
// when one of the box's is not a folder or the view has no room for it.
bool posix_find_shown(const platform::BoxRequest& box)
{
    g_shown_count = 0;
    bool whole = true;
    for (const char* name : SYSTEM)
        whole = posix_add_shown(name, true) && whole;
    // Every /lib* of the root folder: a view without them has no loader for the programs.
    DIR* root = g_linux_syscalls.opendir("/");
    bool listed = root != nullptr;
    if (root != nullptr) {
        char name[PATH_MAX];
        for (;;) {
            errno = 0;
            const dirent* entry = g_linux_syscalls.readdir(root);
            if (entry == nullptr) {
                listed = errno == 0;
                break;
            }
            if (strncmp(entry->d_name, "lib", 3) == 0 && posix_join(name, "/", entry->d_name))
                whole = posix_add_shown(name, true) && whole;
        }
        g_linux_syscalls.closedir(root);
    }
    whole = listed && whole;
    if ((linux_box_namespace_flags(box) & CLONE_NEWNET) == 0)
        whole = posix_add_shown("/run", true) && whole;
    return posix_each_folder(box.m_shown, [](const char* name) { return posix_add_shown(name, false); }) && whole;
}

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
            int made = g_linux_syscalls.open(prefix, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (made >= 0)
                g_linux_syscalls.close(made);
        } else if (g_linux_program_calls.mkdir(prefix, 0755) == 0) {
            // Whatever the runner's mask: every user may pass on the way to what is put back.
            g_linux_program_calls.chmod(prefix, 0755);
        }
    }
}

bool posix_attach(int tree, const char* path, bool file)
{
    if (tree < 0)
        return false;
    posix_make_path(path, file);
    return g_linux_program_calls.move_mount(tree, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH) == 0;
}

bool posix_folder_exists(const char* path)
{
    struct stat status;
    return g_linux_syscalls.stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// A folder of the view's own: an empty tmpfs of kib KiB at path, made where it is missing.
bool posix_mount_tmp(const char* path, uint32_t kib, const char* mode)
{
    posix_make_path(path, false);
    char options[96];
    // The files' entries take memory beside their data: one per KiB.
    uint32_t inodes = kib < 64 ? 64 : kib;
    snprintf(options, sizeof options, "size=%uk,nr_inodes=%u,mode=%s", kib, inodes, mode);
    return g_linux_program_calls.mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
}

// The parts of /proc that reach beyond the box's processes: uid 0, even without a capability,
// may write the files there that root owns (kernel settings, the host name, a system request).
const char* const PROC_OF_THE_MACHINE[] = {"/sys", "/sysrq-trigger", "/irq", "/bus"};

// The box's /proc at path: mounted while the machine's own is still in sight, as the kernel lets
// a user namespace mount one only then.
bool posix_mount_proc(const char* path)
{
    posix_make_path(path, false);
    // Writable for the program's own files (its oom_score_adj), read-only where it reaches the
    // machine.
    if (g_linux_program_calls.mount("proc", path, "proc", QUIET, nullptr) == 0) {
        bool closed = true;
        for (const char* part : PROC_OF_THE_MACHINE) {
            char at[PATH_MAX];
            struct stat status;
            if (!posix_join(at, path, part) || g_linux_syscalls.lstat(at, &status) != 0)
                continue;
            closed = closed && g_linux_program_calls.mount(at, at, nullptr, MS_BIND | MS_REC, nullptr) == 0
                && posix_set(AT_FDCWD, at, AT_RECURSIVE, SHOWN_READ_ONLY);
        }
        if (closed)
            return true;
        g_linux_program_calls.umount2(path, MNT_DETACH);
    }
    // Without a /proc of its own, the box sees none: the machine's would show its processes.
    g_linux_program_calls.mount("tmpfs", path, "tmpfs", QUIET | MS_RDONLY, "size=4k,nr_inodes=16,mode=0555");
    return false;
}

// The program's real path, found before the hidden folders: a copy of its folder may bring back
// what lies below one of them. Empty when it has none.
void posix_find_program(const char* program)
{
    if (g_linux_program_calls.realpath(program, g_program) == nullptr)
        g_program[0] = '\0';
}

// A program started from a folder out of the view (a judge's contest, its run folders) is put
// back where it was, read-only, with the files beside it that it may read (its own folder),
// unless that folder is one the view holds of its own, the root folder, a hidden one, or holds
// the working folder: then the program alone. Nothing when it is in the view anyway. Returns the
// copy to attach at g_program, or -1.
int posix_take_program(bool* folder)
{
    if (g_program[0] == '\0' || posix_below(g_program, g_work) || !posix_out_of_view(g_program))
        return -1;
    char* slash = strrchr(g_program, '/');
    *slash = '\0';
    *folder = g_program[0] != '\0' && !posix_below(g_work, g_program) && strcmp(g_program, "/dev/shm") != 0;
    for (const char* own : OWN)
        *folder = *folder && strcmp(g_program, own) != 0;
    for (int at = 0; at < g_hidden_count; ++at)
        *folder = *folder && strcmp(g_program, g_hidden[at]) != 0;
    if (!*folder)
        *slash = '/';
    int tree = g_linux_program_calls.open_tree(AT_FDCWD, g_program, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
    if (tree >= 0)
        posix_set(tree, "", AT_EMPTY_PATH, SHOWN_READ_ONLY);
    return tree;
}

// Whether a hidden folder lies inside the working folder or inside the program's folder that
// the view puts back: it is covered only once they are.
bool posix_hidden_inside(const char* hidden, bool program_put_back)
{
    bool in_work = posix_below(hidden, g_work) && strcmp(hidden, g_work) != 0;
    bool in_program = program_put_back && posix_below(hidden, g_program) && strcmp(hidden, g_program) != 0;
    return in_work || in_program;
}

// Covers the hidden folders of the view, inside the working folder and the program's folder or
// outside them, with empty tmpfs; one the view does not show (not there, or below one covered
// already) needs none. False when one could not be covered.
bool posix_cover_hidden(bool inside, bool program_put_back, bool covered[HIDDEN_MOST])
{
    bool whole = true;
    for (int at = 0; at < g_hidden_count; ++at) {
        struct stat status;
        if (posix_hidden_inside(g_hidden[at], program_put_back) != inside
            || g_linux_syscalls.lstat(g_hidden[at], &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        covered[at]
            = g_linux_program_calls.mount("tmpfs", g_hidden[at], "tmpfs", QUIET, "size=4k,nr_inodes=64,mode=0755") == 0;
        whole = whole && covered[at];
    }
    return whole;
}

const char* posix_root_place()
{
    for (const char* place : ROOT_PLACES)
        if (posix_folder_exists(place))
            return place;
    return nullptr;
}

// The view's root at place, with the folders shown and the box's /proc in it; then the root of
// the keeper, which leaves the machine's view behind. Pieces that could not be made are added to
// missing; false when there is no root of the view's own.
bool posix_enter_root(const char* place, uint32_t* missing)
{
    if (place == nullptr
        || g_linux_program_calls.mount(
               "tmpfs", place, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=4096,mode=0755")
            != 0)
        return false;
    char path[PATH_MAX];
    for (int at = 0; at < g_shown_count; ++at) {
        const Shown& shown = g_shown[at];
        if (!posix_join(path, place, shown.m_path)) {
            *missing |= LINUX_BOX_SHOWN;
        } else if (shown.m_tree >= 0) {
            if (!posix_attach(shown.m_tree, path, false))
                *missing |= LINUX_BOX_SHOWN;
        } else {
            char* slash = strrchr(path, '/');
            *slash = '\0';
            posix_make_path(path, false);
            *slash = '/';
            if (g_linux_program_calls.symlink(shown.m_link, path) != 0)
                *missing |= LINUX_BOX_SHOWN;
        }
    }
    if (!posix_join(path, place, "/proc") || !posix_mount_proc(path))
        *missing |= LINUX_BOX_PROC;
    // The machine's view is stacked on the new root, then let go of as a whole.
    if (g_linux_program_calls.chdir(place) != 0 || g_linux_program_calls.pivot_root_here() != 0) {
        g_linux_program_calls.umount2(place, MNT_DETACH);
        // The program starts where the keeper is: in the working folder, not in the root let go.
        g_linux_program_calls.chdir(g_work);
        return false;
    }
    g_linux_program_calls.umount2(".", MNT_DETACH);
    return g_linux_program_calls.chdir("/") == 0;
}

// The view's /dev: the devices (copies of the machine's), the links to the process's own
// descriptors, and its own /dev/shm and, where the machine has one, message queue folder.
uint32_t posix_make_devices(const int devices[DEVICE_COUNT], bool devices_taken, bool queues, uint32_t tmp_kib)
{
    uint32_t missing = 0;
    if (!posix_mount_tmp("/dev", 64, "0755"))
        return LINUX_BOX_DEVICES | LINUX_BOX_TMP;
    for (int at = 0; at < DEVICE_COUNT; ++at)
        if (devices[at] >= 0 && !posix_attach(devices[at], DEVICES[at], true))
            missing |= LINUX_BOX_DEVICES;
    if (!devices_taken)
        missing |= LINUX_BOX_DEVICES;
    for (const auto& link : DEVICE_LINKS)
        if (g_linux_program_calls.symlink(link[1], link[0]) != 0)
            missing |= LINUX_BOX_DEVICES;
    if (!posix_mount_tmp("/dev/shm", tmp_kib, "1777"))
        missing |= LINUX_BOX_TMP;
    // The box's message queues, as its IPC namespace holds them.
    if (queues) {
        g_linux_program_calls.mkdir("/dev/mqueue", 0755);
        if (g_linux_program_calls.mount("mqueue", "/dev/mqueue", "mqueue", QUIET, nullptr) != 0)
            missing |= LINUX_BOX_IPC;
    }
    if (!posix_set(AT_FDCWD, "/dev", 0, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV))
        missing |= LINUX_BOX_DEVICES;
    return missing;
}

void posix_close_all(int work, int program, const int devices[DEVICE_COUNT])
{
    g_linux_syscalls.close(work);
    if (program >= 0)
        g_linux_syscalls.close(program);
    for (int at = 0; at < DEVICE_COUNT; ++at)
        if (devices[at] >= 0)
            g_linux_syscalls.close(devices[at]);
    for (int at = 0; at < g_shown_count; ++at)
        if (g_shown[at].m_tree >= 0)
            g_linux_syscalls.close(g_shown[at].m_tree);
}

}  // namespace

uint32_t linux_box_make_view(const char* program, const platform::BoxRequest& request)
{
    if (g_linux_program_calls.getcwd(g_work, sizeof g_work) == nullptr)
        return LINUX_BOX_VIEW;
    // Nothing of the view reaches the machine's mounts, nor theirs the view: first, before a
    // copy is taken or a folder mounted.
    if (g_linux_program_calls.mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return LINUX_BOX_VIEW;
    int work = g_linux_program_calls.open_tree(AT_FDCWD, ".", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
    // A kernel without the calls of the new mount interface: the view stays the machine's.
    if (work < 0)
        return LINUX_BOX_VIEW;
    posix_set(work, "", AT_EMPTY_PATH | AT_RECURSIVE, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV);
    uint32_t missing = 0;
    posix_find_program(program);
    if (!posix_find_hidden(request.m_hidden))
        missing |= LINUX_BOX_HIDDEN;
    if (!posix_find_shown(request))
        missing |= LINUX_BOX_SHOWN;
    bool program_folder = false;
    int program_tree = posix_take_program(&program_folder);
    int devices[DEVICE_COUNT];
    bool devices_taken = true;
    for (int at = 0; at < DEVICE_COUNT; ++at) {
        devices[at] = g_linux_program_calls.open_tree(AT_FDCWD, DEVICES[at], OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
        // A device the machine does not have (no /dev/tty in some containers) is none to keep.
        devices_taken = devices_taken && (devices[at] >= 0 || errno == ENOENT);
    }
    bool queues = posix_folder_exists("/dev/mqueue");

    if (!posix_enter_root(posix_root_place(), &missing)) {
        posix_close_all(work, program_tree, devices);
        return missing | LINUX_BOX_VIEW;
    }
    if (!posix_mount_tmp("/tmp", request.m_tmp_kib, "1777"))
        missing |= LINUX_BOX_TMP;
    missing |= posix_make_devices(devices, devices_taken, queues, request.m_tmp_kib);
    // A hidden folder outside the working folder and the program's is covered before they are
    // put back (it may hold them); one inside them only after, or their copies would show it again.
    bool program_put_back = program_tree >= 0;
    bool covered[HIDDEN_MOST] = {};
    if (!posix_cover_hidden(false, program_put_back, covered))
        missing |= LINUX_BOX_HIDDEN;
    // The program's folder first: the working folder may lie below it.
    if (program_tree >= 0)
        posix_attach(program_tree, g_program, !program_folder);
    // The root folder as the working folder would make the whole file system writable: the
    // box lacks its writable working folder then.
    bool root = strcmp(g_work, "/") == 0;
    if (root || !posix_attach(work, g_work, false) || g_linux_program_calls.chdir(g_work) != 0)
        missing |= LINUX_BOX_WORK;
    if (!posix_cover_hidden(true, program_put_back, covered))
        missing |= LINUX_BOX_HIDDEN;
    // Read-only only now: the working folder or the program may lie below a hidden folder.
    for (int at = 0; at < g_hidden_count; ++at)
        if (covered[at] && !posix_set(AT_FDCWD, g_hidden[at], 0, MOUNT_ATTR_RDONLY))
            missing |= LINUX_BOX_HIDDEN;
    if (!posix_set(AT_FDCWD, "/", 0, SHOWN_READ_ONLY))
        missing |= LINUX_BOX_VIEW_ROOT;
    posix_close_all(work, program_tree, devices);
    return missing;
}
