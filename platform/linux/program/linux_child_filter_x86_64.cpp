// The child's filter on x86-64: a seccomp filter over each of the three system-call tables a
// program of this processor can call (64-bit, x32, and the 32-bit one of int 0x80).
//
// The filter is put together at build time from the tables below: for each table the calls
// refused outright, and ioctl, whose request decides.
#include "platform/linux/linux_syscalls.h"
#include "platform/linux/program/linux_child_filter.h"

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/keyctl.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace {

constexpr uint32_t X32 = 0x40000000;

// Numbers of the 64-bit table; the x32 table reaches the same calls with X32 added, and its own
// older entries for a few of them (ioctl 514, ptrace 521).
constexpr uint32_t IOCTL_64 = 16;
constexpr uint32_t PTRACE_64 = 101;
constexpr uint32_t SET_AFFINITY_64 = 203;
constexpr uint32_t ADD_KEY_64 = 248;
constexpr uint32_t REQUEST_KEY_64 = 249;
constexpr uint32_t KEYCTL_64 = 250;
constexpr uint32_t IO_URING_SETUP = 425;  // the same numbers in all three tables
constexpr uint32_t IO_URING_ENTER = 426;
constexpr uint32_t IO_URING_REGISTER = 427;
constexpr uint32_t IOCTL_X32_OWN = X32 | 514;
constexpr uint32_t PTRACE_X32_OWN = X32 | 521;
constexpr uint32_t IOCTL_I386 = 54;
constexpr uint32_t PTRACE_I386 = 26;
constexpr uint32_t SET_AFFINITY_I386 = 241;
constexpr uint32_t ADD_KEY_I386 = 286;
constexpr uint32_t REQUEST_KEY_I386 = 287;
constexpr uint32_t KEYCTL_I386 = 288;

// ptrace: a traced program could be stopped and driven by another of its own processes, and
// what it reports then is no end of the program. io_uring: its kernel threads (a SQPOLL
// poller) run on any core the program names, outside its own affinity. The key store: it is
// the machine's, not the box's: a key left in a user's keyring outlives the run for the next
// program of that user, and the session keyring inherited from the judge holds the judge's.
constexpr uint32_t REFUSED_64[] = {
    SET_AFFINITY_64,
    X32 | SET_AFFINITY_64,
    PTRACE_64,
    X32 | PTRACE_64,
    PTRACE_X32_OWN,
    IO_URING_SETUP,
    IO_URING_ENTER,
    IO_URING_REGISTER,
    X32 | IO_URING_SETUP,
    X32 | IO_URING_ENTER,
    X32 | IO_URING_REGISTER,
    ADD_KEY_64,
    REQUEST_KEY_64,
    KEYCTL_64,
    X32 | ADD_KEY_64,
    X32 | REQUEST_KEY_64,
    X32 | KEYCTL_64,
};
constexpr uint32_t IOCTLS_64[] = {IOCTL_64, X32 | IOCTL_64, IOCTL_X32_OWN};
constexpr uint32_t REFUSED_I386[] = {SET_AFFINITY_I386, PTRACE_I386, IO_URING_SETUP, IO_URING_ENTER, IO_URING_REGISTER,
    ADD_KEY_I386, REQUEST_KEY_I386, KEYCTL_I386};
constexpr uint32_t IOCTLS_I386[] = {IOCTL_I386};
// The kernel takes an ioctl request as 32 bits: only the low half of the argument counts.
constexpr uint32_t REQUEST_LOW_HALF = offsetof(seccomp_data, args) + sizeof(uint64_t);
// TIOCSETD: a line discipline the runner does not put back, such as N_NULL, which takes all
// the terminal's input and output and gives none, would leave the judging shell's terminal dead.
constexpr uint32_t REFUSED_REQUESTS[] = {TIOCSTI, TIOCLINUX, TIOCSETD};

constexpr size_t FILTER_ROOM = 64;

// A filter built instruction by instruction, whose forward jumps name their targets by label
// and are counted once every label is placed.
class FilterBuilder {
public:
    enum Label { table_i386, ioctl, allow, refuse, label_count };

    constexpr void load(uint32_t offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset), -1, -1); }
    constexpr void ret(uint32_t value) { add(BPF_STMT(BPF_RET | BPF_K, value), -1, -1); }
    // Jumps to target when the loaded word equals value, else goes on with the next one.
    constexpr void jump_if(uint32_t value, Label target)
    {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0), target, -1);
    }
    // Goes on with the next instruction when the loaded word equals value, else to target.
    constexpr void jump_unless(uint32_t value, Label target)
    {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0), -1, target);
    }
    constexpr void place(Label label) { m_labels[label] = m_count; }
    template <size_t N>
    constexpr void jump_if_any(const uint32_t (&values)[N], Label target)
    {
        for (uint32_t value : values)
            jump_if(value, target);
    }

    constexpr std::array<sock_filter, FILTER_ROOM> finished(size_t* count) const
    {
        std::array<sock_filter, FILTER_ROOM> program = m_program;
        for (size_t at = 0; at < m_count; ++at) {
            if (m_true[at] >= 0)
                program[at].jt = static_cast<uint8_t>(m_labels[m_true[at]] - at - 1);
            if (m_false[at] >= 0)
                program[at].jf = static_cast<uint8_t>(m_labels[m_false[at]] - at - 1);
        }
        *count = m_count;
        return program;
    }

private:
    constexpr void add(sock_filter instruction, int on_true, int on_false)
    {
        m_program[m_count] = instruction;
        m_true[m_count] = on_true;
        m_false[m_count] = on_false;
        ++m_count;
    }

    std::array<sock_filter, FILTER_ROOM> m_program = {};
    std::array<int, FILTER_ROOM> m_true = {};
    std::array<int, FILTER_ROOM> m_false = {};
    std::array<size_t, label_count> m_labels = {};
    size_t m_count = 0;
};

struct Filter {
    std::array<sock_filter, FILTER_ROOM> m_program;
    size_t m_count;
};

constexpr Filter make_filter()
{
    using L = FilterBuilder;
    FilterBuilder filter;
    // 64-bit and x32 calls come with the architecture of x86-64, those of int 0x80 with i386's.
    filter.load(offsetof(seccomp_data, arch));
    filter.jump_unless(AUDIT_ARCH_X86_64, L::table_i386);
    filter.load(offsetof(seccomp_data, nr));
    filter.jump_if_any(IOCTLS_64, L::ioctl);
    filter.jump_if_any(REFUSED_64, L::refuse);
    filter.ret(SECCOMP_RET_ALLOW);
    filter.place(L::table_i386);
    filter.jump_unless(AUDIT_ARCH_I386, L::allow);
    filter.load(offsetof(seccomp_data, nr));
    filter.jump_if_any(IOCTLS_I386, L::ioctl);
    filter.jump_if_any(REFUSED_I386, L::refuse);
    filter.place(L::allow);
    filter.ret(SECCOMP_RET_ALLOW);
    filter.place(L::ioctl);
    filter.load(REQUEST_LOW_HALF);
    filter.jump_if_any(REFUSED_REQUESTS, L::refuse);
    filter.ret(SECCOMP_RET_ALLOW);
    filter.place(L::refuse);
    filter.ret(SECCOMP_RET_ERRNO | EPERM);
    Filter built = {};
    built.m_program = filter.finished(&built.m_count);
    return built;
}

constexpr Filter FILTER = make_filter();

}  // namespace

int linux_child_filter_apply()
{
    // The session keyring inherited from the judge (a login's) is left for an empty one of the
    // box's own, so that not even the names of the judge's keys show in /proc/keys. Where the
    // user's key quota allows none, the program keeps the judge's, still refused the calls.
    g_linux_program_calls.keyring_join_new();
    sock_fprog program
        = {static_cast<unsigned short>(FILTER.m_count), const_cast<sock_filter*>(FILTER.m_program.data())};
    // Without it, only a process with CAP_SYS_ADMIN may install a filter.
    if (g_linux_program_calls.prctl(PR_SET_NO_NEW_PRIVS, 1) != 0)
        return errno;
    if (g_linux_program_calls.seccomp_filter(&program) != 0)
        return errno;
    return 0;
}
