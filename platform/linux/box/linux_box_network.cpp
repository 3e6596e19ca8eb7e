// The box's network namespace, made beside the keeper.
//
// A new network namespace is the costliest piece of the box for the kernel to make (most of a
// millisecond: every protocol registers its tables in it). A root runner therefore has a small
// process of its own make it, started before the keeper, while the keeper is made and builds
// its view; the keeper then joins it. A keeper in a user namespace cannot join a namespace of
// the machine's user namespace, so there the keeper makes its own, as it does wherever the
// maker could not be had.
//
// A caller that runs many programs one after another (a judging job) can make one namespace for
// all of them and hand its descriptor down (HOURVANE_NETWORK_FD): the keeper joins it in place
// of a new one, once it has seen that nothing of an earlier run is left in it. Sockets (and
// what becomes of them: a TCP connection lingers in TIME_WAIT for a minute after its processes
// are gone, a fragment of a datagram waits half a minute for the rest) are what a program
// without capabilities leaves in a network namespace; one of them left, and the keeper makes a
// namespace of its own, as without the descriptor. The program never holds the
// descriptor: it is closed at every exec. One run at a time holds the namespace.
#include <errno.h>
#include <fcntl.h>
#include <linux/nsfs.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/box/linux_box_pieces.h"
#include "platform/linux/linux_syscalls.h"

namespace {

// The runner holds the maker's id until it has reaped it; the keeper holds the rest until it
// has joined. The maker stays until nobody holds the other end of hold: a namespace is joined
// through a process in it.
struct Maker {
    pid_t m_id;
    int m_process;  // a descriptor of the maker, for joining its namespace
    int m_ready;    // one byte from the maker: 1 when its namespace is there, loopback up
    int m_hold;
};

Maker g_maker = {-1, -1, -1, -1};
// The slot's namespace, where the caller handed one down and it is one.
int g_slot = -1;

// The kernel's counts of what the caller's network namespace holds: its sockets ("sockets:
// used", every family's, a closing TCP socket's too), its TCP connections in TIME_WAIT (which
// are no sockets any more) and its IP fragments waiting to be put together. (Its tables of
// sockets list the machine's whole hash tables, milliseconds each to read.)
struct Count {
    const char* m_file;
    const char* m_key;  // the number after it is the count
};
const Count COUNTS[] = {{"/proc/self/net/sockstat", "sockets: used "}, {"/proc/self/net/sockstat", " tw "},
    {"/proc/self/net/sockstat", "FRAG: inuse "}, {"/proc/self/net/sockstat6", "FRAG6: inuse "}};

// Whether the count is 0. A file the kernel does not offer (no IPv6) counts nothing; one that
// cannot be read or lacks the count is taken as holding something.
bool posix_counts_none(const Count& count)
{
    int file = g_linux_syscalls.open(count.m_file, O_RDONLY | O_CLOEXEC, 0);
    if (file < 0)
        return errno == ENOENT;
    char text[1024];
    size_t used = 0;
    ssize_t got;
    while (used + 1 < sizeof text
        && ((got = g_linux_syscalls.read(file, text + used, sizeof text - 1 - used)) > 0
            || (got < 0 && errno == EINTR)))
        used += got > 0 ? static_cast<size_t>(got) : 0;
    g_linux_syscalls.close(file);
    text[used] = '\0';
    const char* found = strstr(text, count.m_key);
    return found != nullptr && found[strlen(count.m_key)] == '0'
        && (found[strlen(count.m_key) + 1] == ' ' || found[strlen(count.m_key) + 1] == '\n');
}

bool posix_holds_sockets()
{
    for (const Count& count : COUNTS)
        if (!posix_counts_none(count))
            return true;
    return false;
}

void posix_close(int& descriptor)
{
    if (descriptor >= 0)
        g_linux_syscalls.close(descriptor);
    descriptor = -1;
}

[[noreturn]] void posix_make(const int ready[2], const int hold[2], pid_t runner)
{
    g_linux_syscalls.close(ready[0]);
    g_linux_syscalls.close(hold[1]);
    // Nothing of the runner's runs here: every signal but SIGKILL waits.
    sigset_t every;
    sigfillset(&every);
    g_linux_syscalls.sigprocmask(SIG_BLOCK, &every, nullptr);
    g_linux_program_calls.prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != runner)
        _exit(0);
    char made = g_linux_program_calls.unshare(CLONE_NEWNET) == 0 && linux_box_loopback_up() ? 1 : 0;
    ssize_t written = g_linux_syscalls.write(ready[1], &made, 1);
    (void)written;
    char nothing;
    while (g_linux_syscalls.read(hold[0], &nothing, 1) < 0 && errno == EINTR) {}
    _exit(0);
}

}  // namespace

bool linux_box_loopback_up()
{
    int socket_fd = g_linux_program_calls.socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_fd < 0)
        return false;
    ifreq request = {};
    memcpy(request.ifr_name, "lo", 3);
    bool up = g_linux_pc_calls.ioctl(socket_fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && g_linux_pc_calls.ioctl(socket_fd, SIOCSIFFLAGS, &request) == 0;
    g_linux_syscalls.close(socket_fd);
    return up;
}

bool linux_box_network_slot_take(const platform::BoxRequest& box)
{
    if (g_slot >= 0)
        g_linux_syscalls.close(g_slot);
    g_slot = -1;
    int given = box.m_slot_network;
    if (given <= STDERR_FILENO || box.m_network)
        return false;
    int saved = errno;
    // A run holds the namespace as its own until its box is gone (the lock goes with the last
    // of the runner and its keeper): a run beside it, given the same one, makes its own. The
    // lock is taken on a description of the run's own, which the caller's copies do not share.
    char own[32];
    snprintf(own, sizeof own, "/proc/self/fd/%d", given);
    if (g_linux_pc_calls.ioctl(given, NS_GET_NSTYPE, nullptr) == CLONE_NEWNET
        && g_linux_syscalls.fcntl(given, F_SETFD, FD_CLOEXEC) == 0) {
        g_slot = g_linux_syscalls.open(own, O_RDONLY | O_CLOEXEC, 0);
        if (g_slot >= 0 && g_linux_syscalls.flock(g_slot, LOCK_EX | LOCK_NB) != 0) {
            g_linux_syscalls.close(g_slot);
            g_slot = -1;
        }
    }
    errno = saved;
    return g_slot >= 0;
}

bool linux_box_network_slot_join()
{
    if (g_slot < 0)
        return false;
    // The keeper's copy of the descriptor stays until it ends, and with it the lock.
    bool joined = g_linux_program_calls.setns(g_slot, CLONE_NEWNET) == 0;
    // Joined and found unclean: the namespace made next stands in its place.
    return joined && !posix_holds_sockets();
}

void linux_box_network_prepare()
{
    int saved = errno;
    int ready[2];
    int hold[2];
    if (g_linux_program_calls.pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (g_linux_program_calls.pipe2(hold, O_CLOEXEC) != 0) {
        g_linux_syscalls.close(ready[0]);
        g_linux_syscalls.close(ready[1]);
        return;
    }
    pid_t runner = getpid();
    int process = -1;
    // A fork that hands back a descriptor of the child: the child returns 0 on this stack.
    long maker = g_linux_program_calls.clone(CLONE_PIDFD | SIGCHLD, &process);
    if (maker == 0)
        posix_make(ready, hold, runner);
    g_linux_syscalls.close(ready[1]);
    g_linux_syscalls.close(hold[0]);
    if (maker < 0) {
        g_linux_syscalls.close(ready[0]);
        g_linux_syscalls.close(hold[1]);
    } else {
        g_maker = {static_cast<pid_t>(maker), process, ready[0], hold[1]};
    }
    errno = saved;
}

void linux_box_network_handed_over()
{
    posix_close(g_maker.m_process);
    posix_close(g_maker.m_ready);
    posix_close(g_maker.m_hold);
}

bool linux_box_network_join()
{
    if (g_maker.m_ready < 0)
        return false;
    char made = 0;
    ssize_t got;
    while ((got = g_linux_syscalls.read(g_maker.m_ready, &made, 1)) < 0 && errno == EINTR) {}
    bool joined = got == 1 && made == 1 && g_linux_program_calls.setns(g_maker.m_process, CLONE_NEWNET) == 0;
    linux_box_network_handed_over();
    g_maker.m_id = -1;
    return joined;
}

void linux_box_network_end()
{
    pid_t maker = g_maker.m_id;
    if (maker <= 0)
        return;
    linux_box_network_handed_over();
    g_linux_program_calls.kill(maker, SIGKILL);
    int saved = errno;
    while (g_linux_program_calls.waitpid(maker, nullptr, 0) < 0 && errno == EINTR) {}
    errno = saved;
    g_maker.m_id = -1;
}

void linux_box_network_kill()
{
    if (g_maker.m_id > 0)
        g_linux_program_calls.kill(g_maker.m_id, SIGKILL);
}
