// The CPU time of a run's processes from /proc: the tree under the root walked at every look,
// each process's stat read before its children are listed, so a child reaped between the two
// is missed for one look and never counted twice.
//
// Two sums, of which the larger holds: every process found (its own time and what it reaped)
// with what the root reaped, and the last own time of every process ever seen in the run, which
// keeps what the kernel reaped with nobody to count it (a parent that ignores SIGCHLD).
#include "platform/linux/program/linux_processes_cpu.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

// A process seen in the run: its id, when it started (ids are reused), its last own time.
struct Seen {
    pid_t m_pid;
    uint64_t m_start;
    uint64_t m_own;
};

constexpr size_t SEEN_SLOTS = 8192;
constexpr size_t STACK_SLOTS = 8192;

Seen g_seen[SEEN_SLOTS];
size_t g_seen_count = 0;
pid_t g_stack[STACK_SLOTS];
uint64_t g_most_ticks = 0;
// What this program had reaped before the run: a root that is this program counts from there.
uint64_t g_reaped_before = 0;
bool g_countable = false;
long g_clock_ticks = 100;

struct Stat {
    uint64_t m_own;
    uint64_t m_reaped;
    uint64_t m_start;
    long m_threads;
};

// The file's first SIZE - 1 bytes, ended by a zero; false where it cannot be read.
bool posix_read_small(const char* path, char* text, size_t size)
{
    int file = g_linux_syscalls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (file < 0)
        return false;
    size_t used = 0;
    while (used + 1 < size) {
        ssize_t got = g_linux_syscalls.read(file, text + used, size - 1 - used);
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    g_linux_syscalls.close(file);
    text[used] = '\0';
    return used > 0;
}

// /proc/PID/stat: the fields after the name, which ends at the last ')'. Field 14 onwards:
// utime stime cutime cstime, then 20 the count of threads, 22 the start.
bool posix_read_stat(pid_t pid, Stat& stat)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    char text[1024];
    if (!posix_read_small(path, text, sizeof text))
        return false;
    const char* at = strrchr(text, ')');
    if (at == nullptr)
        return false;
    ++at;
    uint64_t field[23] = {};
    for (int number = 3; number <= 22; ++number) {
        while (*at == ' ')
            ++at;
        if (*at == '\0')
            return false;
        char* end = nullptr;
        field[number] = strtoull(at, &end, 10);
        if (end == at) {
            // The state, a letter.
            while (*at != ' ' && *at != '\0')
                ++at;
        } else {
            at = end;
        }
    }
    stat = {field[14] + field[15], field[16] + field[17], field[22], static_cast<long>(field[20])};
    return true;
}

// The ids in a children file pushed on the stack, read in pieces (a process may have many).
void posix_push_children(const char* path, size_t& depth)
{
    int file = g_linux_syscalls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (file < 0)
        return;
    char piece[4096];
    long number = -1;
    for (;;) {
        ssize_t got = g_linux_syscalls.read(file, piece, sizeof piece);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got; ++at) {
            char character = piece[at];
            if (character >= '0' && character <= '9') {
                number = (number < 0 ? 0 : number * 10) + (character - '0');
            } else if (number >= 0) {
                if (depth < STACK_SLOTS)
                    g_stack[depth++] = static_cast<pid_t>(number);
                number = -1;
            }
        }
    }
    if (number >= 0 && depth < STACK_SLOTS)
        g_stack[depth++] = static_cast<pid_t>(number);
    g_linux_syscalls.close(file);
}

// The children of every thread of PID (each thread has its own).
void posix_push_all_children(pid_t pid, long threads, size_t& depth)
{
    char path[320];
    if (threads <= 1) {
        snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(pid), static_cast<int>(pid));
        posix_push_children(path, depth);
        return;
    }
    snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    DIR* tasks = g_linux_syscalls.opendir(path);
    if (tasks == nullptr)
        return;
    while (dirent* task = g_linux_syscalls.readdir(tasks)) {
        if (task->d_name[0] < '0' || task->d_name[0] > '9')
            continue;
        snprintf(path, sizeof path, "/proc/%d/task/%s/children", static_cast<int>(pid), task->d_name);
        posix_push_children(path, depth);
    }
    g_linux_syscalls.closedir(tasks);
}

// Notes the process's own time, the most it was seen to have used.
void posix_note_seen(pid_t pid, const Stat& stat)
{
    size_t slot = static_cast<size_t>(pid) % SEEN_SLOTS;
    for (size_t tried = 0; tried < SEEN_SLOTS; ++tried, slot = (slot + 1) % SEEN_SLOTS) {
        Seen& seen = g_seen[slot];
        if (seen.m_pid == pid && seen.m_start == stat.m_start) {
            if (stat.m_own > seen.m_own)
                seen.m_own = stat.m_own;
            return;
        }
        if (seen.m_pid == 0) {
            // Kept free: the table never fills, so a search always ends.
            if (g_seen_count + 1 >= SEEN_SLOTS)
                return;
            seen = {pid, stat.m_start, stat.m_own};
            ++g_seen_count;
            return;
        }
    }
}

uint64_t posix_seen_ticks()
{
    uint64_t sum = 0;
    for (const Seen& seen : g_seen)
        sum += seen.m_own;
    return sum;
}

}  // namespace

void linux_processes_cpu_start()
{
    memset(g_seen, 0, sizeof g_seen);
    g_seen_count = 0;
    g_most_ticks = 0;
    long ticks = sysconf(_SC_CLK_TCK);
    g_clock_ticks = ticks > 0 ? ticks : 100;
    Stat own = {};
    g_reaped_before = posix_read_stat(getpid(), own) ? own.m_reaped : 0;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(getpid()), static_cast<int>(getpid()));
    g_countable = g_linux_syscalls.access(path, R_OK) == 0;
}

bool linux_processes_cpu_countable() { return g_countable; }

bool linux_processes_cpu_ms(pid_t root, uint32_t& cpu_ms)
{
    Stat stat = {};
    if (!g_countable || root <= 0 || !posix_read_stat(root, stat))
        return false;
    uint64_t found = stat.m_reaped;
    if (root == getpid())
        found = found > g_reaped_before ? found - g_reaped_before : 0;
    size_t depth = 0;
    posix_push_all_children(root, stat.m_threads, depth);
    while (depth > 0) {
        pid_t pid = g_stack[--depth];
        if (!posix_read_stat(pid, stat))
            continue;
        found += stat.m_own + stat.m_reaped;
        posix_note_seen(pid, stat);
        posix_push_all_children(pid, stat.m_threads, depth);
    }
    uint64_t seen = posix_seen_ticks();
    uint64_t ticks = found > seen ? found : seen;
    if (ticks > g_most_ticks)
        g_most_ticks = ticks;
    uint64_t milliseconds = g_most_ticks * 1000 / static_cast<uint64_t>(g_clock_ticks);
    cpu_ms = milliseconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(milliseconds);
    return true;
}
