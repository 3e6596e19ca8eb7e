// The terminal guard on x86-64: a seccomp filter that refuses the two ioctl requests that
// put bytes into a terminal's input, for each of the three system-call tables a program of
// this processor can call (64-bit, x32 and the 32-bit one of int 0x80).
#include "common/platform/linux/linux_terminal_guard.h"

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
constexpr uint32_t IOCTL_I386 = 54;
// The kernel takes an ioctl request as 32 bits: only the low half of the argument counts.
constexpr uint32_t REQUEST_LOW_HALF = offsetof(seccomp_data, args) + sizeof(uint64_t);

// A jump's targets count the instructions skipped after it.
const sock_filter FILTER[] = {
    /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 4),  // 2, else 6
    /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_64, 5, 0),  // 9
    /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_X32, 4, 0),  // 9
    /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_64_WITH_X32_BIT, 3, 6),  // 9, else 12
    /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 0, 5),  // 7, else 12
    /* 7 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IOCTL_I386, 0, 3),  // 9, else 12
    /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, REQUEST_LOW_HALF),
    /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 2, 0),  // 13
    /* 11 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 1, 0),  // 13
    /* 12 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    /* 13 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
};

}  // namespace

int linux_terminal_guard_apply()
{
    sock_fprog program = {sizeof FILTER / sizeof FILTER[0], const_cast<sock_filter*>(FILTER)};
    // Without it, only a process with CAP_SYS_ADMIN may install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return errno;
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        return errno;
    return 0;
}
