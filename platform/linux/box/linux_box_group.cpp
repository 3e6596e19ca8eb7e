// The group of one run on Linux, found at run time: cgroup v2 where the runner's place in the
// unified hierarchy passes on the memory and pids controllers, the v1 hierarchies otherwise.
//
// The group is made beside the runner's own, never around it: the runner and its tick stay
// outside what the program's memory and processes are held to. The keeper enters it before it
// starts the program, so that everything the program starts is in it from its first instruction.
#include "platform/linux/box/linux_box_group.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

constexpr size_t PATH_ROOM = 512;
// How long the removal waits for the kernel to let go of the last processes' traces.
constexpr int REMOVE_TRIES = 200;
constexpr long REMOVE_PAUSE_NS = 1000000;

struct Folder {
    char m_path[PATH_ROOM];
    char m_procs[PATH_ROOM];  // its cgroup.procs, for the keeper to enter it without formatting
    bool m_made;
    bool m_kept;  // the slot's, left for its next run
};

LinuxGroupLayout g_layout = LinuxGroupLayout::none;
Folder g_unified = {};
Folder g_memory = {};
Folder g_pids = {};
Folder g_cpu = {};
int g_alarm = -1;
bool g_entered = false;
unsigned g_serial = 0;
// The slot's group, where the caller named one: its name, and what an earlier run left counted
// in it that the kernel could not take back (a few of its kernel objects, bytes), and its count
// of processes killed at the limit before this run.
const char* g_kept_name = "";
int g_kept_lock = -1;
uint64_t g_kept_memory = 0;
uint64_t g_kept_oom_kills = 0;
// The most of an earlier run's memory a kept group may still hold: beyond it, a new group.
constexpr uint64_t KEPT_MEMORY_MOST = 1024 * 1024;

// The whole of one small kernel file, NUL-terminated.
char g_text[65536];
// The mount table and this process's groups, read once for every hierarchy a group is made in.
char g_mounts[65536];
char g_own_groups[8192];
bool g_tables_read = false;

template <size_t Room>
ssize_t posix_read_text(const char* path, char (&text)[Room])
{
    text[0] = '\0';
    int file = g_linux_syscalls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (file < 0)
        return -1;
    size_t used = 0;
    for (ssize_t got; used + 1 < Room && (got = g_linux_syscalls.read(file, text + used, Room - 1 - used)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            g_linux_syscalls.close(file);
            return -1;
        }
        used += static_cast<size_t>(got);
    }
    g_linux_syscalls.close(file);
    text[used] = '\0';
    return static_cast<ssize_t>(used);
}

ssize_t posix_read_text(const char* path) { return posix_read_text(path, g_text); }

bool posix_read_tables()
{
    if (!g_tables_read)
        g_tables_read = posix_read_text("/proc/self/mountinfo", g_mounts) >= 0
            && posix_read_text("/proc/self/cgroup", g_own_groups) >= 0;
    return g_tables_read;
}

bool posix_write_text(const char* path, const char* text)
{
    int file = g_linux_syscalls.open(path, O_WRONLY | O_CLOEXEC, 0);
    if (file < 0)
        return false;
    size_t length = strlen(text);
    bool written = g_linux_syscalls.write(file, text, length) == static_cast<ssize_t>(length);
    int saved = errno;
    g_linux_syscalls.close(file);
    errno = saved;
    return written;
}

bool posix_join(char out[PATH_ROOM], const char* folder, const char* name)
{
    int length = snprintf(out, PATH_ROOM, "%s/%s", folder, name);
    return length > 0 && static_cast<size_t>(length) < PATH_ROOM;
}

bool posix_write_in(const Folder& folder, const char* name, const char* text)
{
    char path[PATH_ROOM];
    return posix_join(path, folder.m_path, name) && posix_write_text(path, text);
}

// A write the kernel may not offer (an older kernel, no swap accounting) is no failure.
bool posix_write_if_offered(const Folder& folder, const char* name, const char* text)
{
    return posix_write_in(folder, name, text) || errno == ENOENT;
}

// Words of a list separated by blanks, commas or line ends.
bool posix_has_word(const char* list, const char* word)
{
    size_t length = strlen(word);
    for (const char* at = list; *at != '\0';) {
        size_t span = strcspn(at, " ,\n");
        if (span == length && strncmp(at, word, length) == 0)
            return true;
        at += span;
        if (*at != '\0')
            ++at;
    }
    return false;
}

// The number after "key " on a line of a kernel's key-value file; 0 when it is missing.
uint64_t posix_keyed_number(const char* text, const char* key)
{
    size_t length = strlen(key);
    for (const char* line = text; *line != '\0';) {
        if (strncmp(line, key, length) == 0 && line[length] == ' ')
            return strtoull(line + length + 1, nullptr, 10);
        const char* end = strchr(line, '\n');
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return 0;
}

uint64_t posix_number_in(const Folder& folder, const char* name, const char* key)
{
    char path[PATH_ROOM];
    if (!posix_join(path, folder.m_path, name) || posix_read_text(path) < 0)
        return 0;
    return key == nullptr ? strtoull(g_text, nullptr, 10) : posix_keyed_number(g_text, key);
}

// The n-th blank-separated field of a line, as a pointer and a length.
const char* posix_field(const char* line, int index, size_t* length)
{
    const char* at = line;
    for (int field = 0;; ++field) {
        size_t span = strcspn(at, " \n");
        if (field == index) {
            *length = span;
            return at;
        }
        if (at[span] != ' ')
            return nullptr;
        at += span + 1;
    }
}

// The folder of this process's own group in a hierarchy: the unified one (controller null) or
// the v1 one that carries the controller. Found from the mount table and /proc/self/cgroup.
bool posix_own_folder(const char* controller, char out[PATH_ROOM], char mount_point[PATH_ROOM])
{
    memset(mount_point, 0, PATH_ROOM);
    char mount_root[PATH_ROOM] = {};
    if (!posix_read_tables())
        return false;
    for (const char* line = g_mounts; *line != '\0' && mount_point[0] == '\0';) {
        const char* end = strchr(line, '\n');
        const char* separator = strstr(line, " - ");
        if (separator != nullptr && (end == nullptr || separator < end)) {
            size_t type_length;
            size_t options_length;
            const char* type = posix_field(separator + 3, 0, &type_length);
            const char* options = posix_field(separator + 3, 2, &options_length);
            bool wanted = false;
            if (controller == nullptr) {
                wanted = type != nullptr && type_length == 7 && strncmp(type, "cgroup2", 7) == 0;
            } else if (type != nullptr && options != nullptr && type_length == 6 && strncmp(type, "cgroup", 6) == 0) {
                char list[256] = {};
                memcpy(list, options, options_length < sizeof list - 1 ? options_length : sizeof list - 1);
                wanted = posix_has_word(list, controller);
            }
            size_t root_length;
            size_t point_length;
            const char* root = posix_field(line, 3, &root_length);
            const char* point = posix_field(line, 4, &point_length);
            // Names with blanks come escaped (\040): such a mount is left alone.
            if (wanted && root != nullptr && point != nullptr && root_length < PATH_ROOM && point_length < PATH_ROOM
                && memchr(point, '\\', point_length) == nullptr && memchr(root, '\\', root_length) == nullptr) {
                memcpy(mount_point, point, point_length);
                memcpy(mount_root, root, root_length);
            }
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
    if (mount_point[0] == '\0')
        return false;
    // "0::/path" for the unified hierarchy, "N:memory:/path" (or "N:cpu,cpuacct:/path") for v1.
    for (const char* line = g_own_groups; *line != '\0';) {
        const char* end = strchr(line, '\n');
        const char* first = strchr(line, ':');
        const char* second = first != nullptr ? strchr(first + 1, ':') : nullptr;
        if (second != nullptr && (end == nullptr || second < end)) {
            char list[256] = {};
            size_t list_length = static_cast<size_t>(second - first - 1);
            memcpy(list, first + 1, list_length < sizeof list - 1 ? list_length : sizeof list - 1);
            bool wanted = controller == nullptr ? strncmp(line, "0::", 3) == 0 : posix_has_word(list, controller);
            if (wanted) {
                char own[PATH_ROOM] = {};
                size_t own_length = end != nullptr ? static_cast<size_t>(end - second - 1) : strlen(second + 1);
                if (own_length >= PATH_ROOM)
                    return false;
                memcpy(own, second + 1, own_length);
                // The mount shows the hierarchy from mount_root down: the group must lie below it.
                size_t root_length = strcmp(mount_root, "/") == 0 ? 0 : strlen(mount_root);
                if (strncmp(own, mount_root, root_length) != 0 || (own[root_length] != '/' && own[root_length] != '\0'))
                    return false;
                const char* below = own + root_length;
                int length = snprintf(out, PATH_ROOM, "%s%s", mount_point, strcmp(below, "/") == 0 ? "" : below);
                return length > 0 && static_cast<size_t>(length) < PATH_ROOM;
            }
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return false;
}

// A new folder for this run below parent: "hourvane-PID-N"; or the slot's, made by the slot's
// first run and found by the others, with no process in it.
bool posix_make_folder(Folder& folder, const char* parent)
{
    char name[80];
    if (g_kept_name[0] != '\0')
        snprintf(name, sizeof name, "%s", g_kept_name);
    else
        snprintf(name, sizeof name, "hourvane-%ld-%u", static_cast<long>(getpid()), g_serial);
    folder.m_made = false;
    folder.m_kept = g_kept_name[0] != '\0';
    if (!posix_join(folder.m_path, parent, name) || !posix_join(folder.m_procs, folder.m_path, "cgroup.procs"))
        return false;
    if (folder.m_kept) {
        // One run at a time holds the slot's group, until the runner ends (a run beside it,
        // given the same name, makes its own): the lock of its memory folder, taken first.
        if (g_linux_program_calls.mkdir(folder.m_path, 0755) != 0 && errno != EEXIST)
            return false;
        if (&folder == &g_memory && g_kept_lock < 0) {
            g_kept_lock = g_linux_syscalls.open(folder.m_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            if (g_kept_lock >= 0 && g_linux_syscalls.flock(g_kept_lock, LOCK_EX | LOCK_NB) != 0) {
                g_linux_syscalls.close(g_kept_lock);
                g_kept_lock = -1;
            }
        }
        folder.m_made = g_kept_lock >= 0 && posix_read_text(folder.m_procs) == 0;
        return folder.m_made;
    }
    // A folder of this name is left from an earlier process of the same id, killed before it
    // could remove it: it is removed when empty, as it then is.
    if (g_linux_program_calls.mkdir(folder.m_path, 0755) != 0
        && (errno != EEXIST || g_linux_program_calls.rmdir(folder.m_path) != 0
            || g_linux_program_calls.mkdir(folder.m_path, 0755) != 0))
        return false;
    folder.m_made = true;
    return true;
}

void posix_pause()
{
    timespec pause = {0, REMOVE_PAUSE_NS};
    g_linux_program_calls.nanosleep(&pause, nullptr);
}

// The kernel lets go of a group only once its last process is released: a moment after the
// runner has reaped the keeper.
void posix_remove_folder(Folder& folder)
{
    if (folder.m_kept)
        folder.m_made = false;
    if (!folder.m_made)
        return;
    for (int attempt = 0; attempt < REMOVE_TRIES; ++attempt) {
        if (g_linux_program_calls.rmdir(folder.m_path) == 0 || errno == ENOENT)
            break;
        if (errno != EBUSY)
            break;
        posix_pause();
    }
    folder.m_made = false;
}

void posix_limit_text(char out[32], uint64_t value)
{
    snprintf(out, 32, "%llu", static_cast<unsigned long long>(value));
}

// The keeper is one of the group's processes. A count beyond what the kernel can ever hold
// (4194304 process ids at most) is no limit: the kernel would refuse it, and the run would go
// without a group.
constexpr uint64_t KERNEL_PROCESS_IDS = 4194304;

void posix_process_limit_text(char out[32], uint32_t processes)
{
    uint64_t count = static_cast<uint64_t>(processes) + 1;
    if (count > KERNEL_PROCESS_IDS)
        snprintf(out, 32, "max");
    else
        posix_limit_text(out, count);
}

// The unified hierarchy: the nearest group from the runner's own upward that passes memory and
// pids on to its children is the parent of the run's group.
bool posix_make_unified(uint32_t memory_kib, uint32_t processes)
{
    char parent[PATH_ROOM];
    char mount_point[PATH_ROOM];
    if (!posix_own_folder(nullptr, parent, mount_point))
        return false;
    for (;;) {
        char control[PATH_ROOM];
        if (posix_join(control, parent, "cgroup.subtree_control") && posix_read_text(control) >= 0
            && posix_has_word(g_text, "memory") && posix_has_word(g_text, "pids"))
            break;
        // The mount point (the hierarchy's root, or the root a namespace shows) is the last one
        // tried: above it the runner sees nothing.
        char* slash = strrchr(parent, '/');
        if (strcmp(parent, mount_point) == 0 || slash == nullptr || slash == parent)
            return false;
        *slash = '\0';
    }
    if (!posix_make_folder(g_unified, parent))
        return false;
    char value[32];
    bool limited = true;
    if (memory_kib != 0) {
        posix_limit_text(value, static_cast<uint64_t>(memory_kib) * 1024);
        limited = posix_write_in(g_unified, "memory.max", value)
            && posix_write_if_offered(g_unified, "memory.swap.max", "0");
    }
    // One memory limit for the box: when it is reached, the kernel ends all of it at once.
    limited = limited && posix_write_if_offered(g_unified, "memory.oom.group", "1");
    if (processes != 0) {
        posix_process_limit_text(value, processes);
        limited = limited && posix_write_in(g_unified, "pids.max", value);
    }
    if (!limited)
        posix_remove_folder(g_unified);
    return limited;
}

// The split hierarchies of cgroup v1: memory is needed, pids where the processes are limited,
// cpuacct is counted where it is.
bool posix_make_split(uint32_t memory_kib, uint32_t processes)
{
    char parent[PATH_ROOM];
    char mount_point[PATH_ROOM];
    if (!posix_own_folder("memory", parent, mount_point) || !posix_make_folder(g_memory, parent))
        return false;
    bool limited = true;
    char value[32];
    g_kept_memory = 0;
    g_kept_oom_kills = 0;
    if (g_memory.m_kept) {
        // What earlier runs left charged is taken back, and what the kernel cannot take back is
        // neither this run's to hold nor to be counted in its peak.
        limited = posix_write_in(g_memory, "memory.force_empty", "0");
        g_kept_memory = posix_number_in(g_memory, "memory.usage_in_bytes", nullptr);
        g_kept_oom_kills = posix_number_in(g_memory, "memory.oom_control", "oom_kill");
        limited = limited && g_kept_memory <= KEPT_MEMORY_MOST
            && posix_write_in(g_memory, "memory.max_usage_in_bytes", "0")
            && posix_write_if_offered(g_memory, "memory.memsw.max_usage_in_bytes", "0");
        // A kept group's limits are this run's: first none (memory and swap together first, which
        // may never be below the memory alone), then the run's.
        limited = limited && posix_write_if_offered(g_memory, "memory.memsw.limit_in_bytes", "-1")
            && posix_write_in(g_memory, "memory.limit_in_bytes", "-1");
    }
    if (limited && memory_kib != 0) {
        posix_limit_text(value, static_cast<uint64_t>(memory_kib) * 1024 + g_kept_memory);
        // Memory first: the limit of memory and swap together may never be below it.
        limited = posix_write_in(g_memory, "memory.limit_in_bytes", value)
            && posix_write_if_offered(g_memory, "memory.memsw.limit_in_bytes", value);
    }
    // A folder of the pids hierarchy only for a limit: it counts nothing the run reports.
    if (limited && processes != 0) {
        posix_process_limit_text(value, processes);
        limited = posix_own_folder("pids", parent, mount_point) && posix_make_folder(g_pids, parent)
            && posix_write_in(g_pids, "pids.max", value);
    }
    if (limited && posix_own_folder("cpuacct", parent, mount_point) && posix_make_folder(g_cpu, parent) && g_cpu.m_kept
        && !posix_write_in(g_cpu, "cpuacct.usage", "0"))
        posix_remove_folder(g_cpu);
    // The kernel kills one process at the memory limit; the alarm lets the runner end the rest
    // of the box, as the unified hierarchy's group kill does.
    char control[PATH_ROOM];
    int watched = -1;
    if (limited && memory_kib != 0 && posix_join(control, g_memory.m_path, "memory.oom_control")
        && (watched = g_linux_syscalls.open(control, O_RDONLY | O_CLOEXEC, 0)) >= 0) {
        g_alarm = g_linux_program_calls.eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        char request[32];
        snprintf(request, sizeof request, "%d %d", g_alarm, watched);
        if (g_alarm < 0 || !posix_write_in(g_memory, "cgroup.event_control", request)) {
            if (g_alarm >= 0)
                g_linux_syscalls.close(g_alarm);
            g_alarm = -1;
        }
    }
    if (watched >= 0)
        g_linux_syscalls.close(watched);
    if (!limited) {
        posix_remove_folder(g_memory);
        posix_remove_folder(g_pids);
        posix_remove_folder(g_cpu);
    }
    return limited;
}

// "0" moves the writer itself, whatever its id in its own PID namespace.
bool posix_enter(const Folder& folder, const char* process) { return posix_write_text(folder.m_procs, process); }

// Into every folder of the group; cpuacct only counts, so a refusal there is none of the group's.
bool posix_enter_all(const char* process)
{
    if (g_layout == LinuxGroupLayout::unified)
        return posix_enter(g_unified, process);
    if (g_layout == LinuxGroupLayout::split) {
        bool entered = posix_enter(g_memory, process) && (!g_pids.m_made || posix_enter(g_pids, process));
        if (entered && g_cpu.m_made)
            posix_enter(g_cpu, process);
        return entered;
    }
    errno = ENOENT;
    return false;
}

// A folder of the runs' own name, "hourvane-PID-N": the runner's id, or 0.
long posix_runner_of(const char* name)
{
    const char prefix[] = "hourvane-";
    if (strncmp(name, prefix, sizeof prefix - 1) != 0)
        return 0;
    char* end = nullptr;
    long runner = strtol(name + sizeof prefix - 1, &end, 10);
    if (runner <= 0 || end == nullptr || *end != '-' || end[1] < '0' || end[1] > '9')
        return 0;
    return runner;
}

constexpr time_t SWEEP_AGE_S = 60;
constexpr int SWEEP_MOST = 64;

// Folders of runs below parent whose runner is gone and that are a minute old: a runner killed
// before it could remove its group (SIGKILL) leaves its empty folder behind. A folder with a
// process in it is never removed (the kernel refuses), and the age leaves alone the folder of a
// runner in another PID namespace that bears a gone runner's number, in the moment it is empty
// between its making and its keeper's move.
void posix_sweep(const char* parent)
{
    int folder = g_linux_syscalls.open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder < 0)
        return;
    alignas(8) static char entries[8192];
    timespec now = {};
    g_linux_pc_calls.clock_gettime(CLOCK_REALTIME, &now);
    int removed = 0;
    for (ssize_t got;
         removed < SWEEP_MOST && (got = g_linux_program_calls.getdents64(folder, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            long runner = posix_runner_of(entry->d_name);
            if (runner == 0 || runner == getpid() || g_linux_program_calls.kill(static_cast<pid_t>(runner), 0) == 0
                || errno != ESRCH)
                continue;
            struct stat status;
            if (g_linux_program_calls.fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(status.st_mode) || now.tv_sec - status.st_mtime < SWEEP_AGE_S)
                continue;
            if (g_linux_program_calls.unlinkat(folder, entry->d_name, AT_REMOVEDIR) == 0)
                ++removed;
        }
    }
    g_linux_syscalls.close(folder);
}

void posix_sweep_beside(const Folder& folder)
{
    if (!folder.m_made)
        return;
    char parent[PATH_ROOM];
    memcpy(parent, folder.m_path, PATH_ROOM);
    char* slash = strrchr(parent, '/');
    if (slash == nullptr || slash == parent)
        return;
    *slash = '\0';
    posix_sweep(parent);
}

}  // namespace

void linux_box_group_sweep()
{
    int saved = errno;
    posix_sweep_beside(g_unified);
    posix_sweep_beside(g_memory);
    posix_sweep_beside(g_cpu);
    // Runs with a process limit leave folders there too, also when this run has none.
    char parent[PATH_ROOM];
    char mount_point[PATH_ROOM];
    if (g_pids.m_made)
        posix_sweep_beside(g_pids);
    else if (g_layout == LinuxGroupLayout::split && posix_own_folder("pids", parent, mount_point))
        posix_sweep(parent);
    errno = saved;
}

LinuxGroupLayout linux_box_group_make(uint32_t memory_kib, uint32_t processes, const char* kept)
{
    linux_box_group_remove();
    ++g_serial;
    g_tables_read = false;
    // The unified hierarchy's counters of CPU time and of kills at the limit cannot be reset:
    // a kept group is one of the split hierarchies only.
    g_kept_name = "";
    if (linux_box_group_layout_allowed(LinuxGroupLayout::unified) && posix_make_unified(memory_kib, processes)) {
        g_layout = LinuxGroupLayout::unified;
        return g_layout;
    }
    bool split = linux_box_group_layout_allowed(LinuxGroupLayout::split);
    g_kept_name = kept;
    if (split && kept[0] != '\0' && posix_make_split(memory_kib, processes)) {
        g_layout = LinuxGroupLayout::split;
        return g_layout;
    }
    // No kept group, or one an earlier run left unclean: one of this run's own.
    g_kept_name = "";
    if (split && posix_make_split(memory_kib, processes))
        g_layout = LinuxGroupLayout::split;
    return g_layout;
}

bool linux_box_group_kept() { return g_layout != LinuxGroupLayout::none && (g_unified.m_kept || g_memory.m_kept); }

LinuxGroupLayout linux_box_group_layout() { return g_layout; }

bool linux_box_group_enter()
{
    g_entered = posix_enter_all("0");
    return g_entered;
}

bool linux_box_group_move(pid_t process)
{
    char number[24];
    snprintf(number, sizeof number, "%ld", static_cast<long>(process));
    return posix_enter_all(number);
}

void linux_box_group_note_entered(bool entered) { g_entered = entered; }

bool linux_box_group_entered() { return g_entered; }

int linux_box_group_memory_alarm() { return g_alarm; }

bool linux_box_group_cpu_ms(uint32_t& cpu_ms)
{
    if (g_layout == LinuxGroupLayout::unified) {
        cpu_ms = static_cast<uint32_t>(posix_number_in(g_unified, "cpu.stat", "usage_usec") / 1000);
        return true;
    }
    if (g_layout == LinuxGroupLayout::split && g_cpu.m_made) {
        cpu_ms = static_cast<uint32_t>(posix_number_in(g_cpu, "cpuacct.usage", nullptr) / 1000000);
        return true;
    }
    return false;
}

LinuxGroupFigures linux_box_group_figures()
{
    LinuxGroupFigures figures = {};
    if (g_layout == LinuxGroupLayout::unified) {
        figures.m_cpu_known = true;
        figures.m_cpu_ms = static_cast<uint32_t>(posix_number_in(g_unified, "cpu.stat", "usage_usec") / 1000);
        figures.m_peak_kib = static_cast<uint32_t>(posix_number_in(g_unified, "memory.peak", nullptr) / 1024);
        figures.m_out_of_memory = posix_number_in(g_unified, "memory.events", "oom_kill") != 0
            || posix_number_in(g_unified, "memory.events", "oom_group_kill") != 0;
    } else if (g_layout == LinuxGroupLayout::split) {
        figures.m_cpu_known = g_cpu.m_made;
        if (g_cpu.m_made)
            figures.m_cpu_ms = static_cast<uint32_t>(posix_number_in(g_cpu, "cpuacct.usage", nullptr) / 1000000);
        uint64_t peak = posix_number_in(g_memory, "memory.max_usage_in_bytes", nullptr);
        figures.m_peak_kib = static_cast<uint32_t>((peak > g_kept_memory ? peak - g_kept_memory : 0) / 1024);
        figures.m_out_of_memory = posix_number_in(g_memory, "memory.oom_control", "oom_kill") > g_kept_oom_kills;
    }
    return figures;
}

void linux_box_group_remove()
{
    if (g_alarm >= 0)
        g_linux_syscalls.close(g_alarm);
    g_alarm = -1;
    posix_remove_folder(g_unified);
    posix_remove_folder(g_memory);
    posix_remove_folder(g_pids);
    posix_remove_folder(g_cpu);
    g_layout = LinuxGroupLayout::none;
    g_entered = false;
}
