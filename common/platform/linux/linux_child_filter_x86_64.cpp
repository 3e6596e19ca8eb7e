// The child's filter on x86-64: a seccomp filter over each of the three system-call tables a
// program of this processor can call (64-bit, x32, and the 32-bit one of int 0x80).
#include "common/platform/linux/linux_child_filter.h"

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uint32_t X32_SYSCALL_BIT = 0x40000000;
constexpr uint32_t IOCTL_64 = 16;
constexpr uint32_t IOCTL_X32 = X32_SYSCALL_BIT | 514;
constexpr uint32_t IOCTL_64_WITH_X32_BIT = X32_SYSCALL_BIT | 16;
constexpr uint32_t SET_AFFINITY_64 = 203;
constexpr uint32_t SET_AFFINITY_X32 = X32_SYSCALL_BIT | 203;
constexpr uint32_t IOCTL_I386 = 54;
constexpr uint32_t SET_AFFINITY_I386 = 241;
// The kernel takes an ioctl request as 32 bits: only the low half of the argument counts.
constexpr uint32_t REQUEST_LOW_HALF = offsetof(seccomp_data, args) + sizeof(uint64_t);

// Instructions 12 (the ioctl request), 15 (allow) and 16 (refuse) are the jumps' targets; a
// jump counts the instructions it skips.
const sock_filter FILTER[] = {
    /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 6),  // 2, else 8
    /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_64, 8, 0),  // 12
    /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_X32, 7, 0),  // 12
    /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_64_WITH_X32_BIT, 6, 0),  // 12
    /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SET_AFFINITY_64, 9, 0),  // 16
    /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SET_AFFINITY_X32, 8, 7),  // 16, else 15
    /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 0, 6),  // 9, else 15
    /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_I386, 1, 0),  // 12
    /* 11 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SET_AFFINITY_I386, 4, 3),  // 16, else 15
    /* 12 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, REQUEST_LOW_HALF),
    /* 13 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 2, 0),  // 16
    /* 14 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 1, 0),  // 16
    /* 15 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    /* 16 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
};

}  // namespace

int linux_child_filter_apply()
{
    sock_fprog program = {sizeof FILTER / sizeof FILTER[0], const_cast<sock_filter*>(FILTER)};
    // Without it, only a process with CAP_SYS_ADMIN may install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return errno;
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        return errno;
    return 0;
}
