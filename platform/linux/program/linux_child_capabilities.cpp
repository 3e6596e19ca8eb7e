// The capabilities of the contestant's program on Linux.
#include "platform/linux/program/linux_child_capabilities.h"

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

// Past the highest capability the kernel knows, dropping it fails (EINVAL).
constexpr int CAPABILITY_MOST = 64;

}  // namespace

void linux_child_capabilities_bound()
{
    for (int capability = 0; capability < CAPABILITY_MOST; ++capability)
        if (g_linux_program_calls.prctl(PR_CAPBSET_DROP, capability) != 0)
            break;
}

void linux_child_capabilities_clear()
{
    g_linux_program_calls.prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL);
    // Where the process may (it still holds CAP_SETPCAP as uid 0), uid 0 no longer means every
    // capability at the next exec.
    g_linux_program_calls.prctl(PR_SET_SECUREBITS,
        SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED);
    g_linux_program_calls.capset_none();
    g_linux_program_calls.prctl(PR_SET_NO_NEW_PRIVS, 1);
}
