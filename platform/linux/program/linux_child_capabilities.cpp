// The capabilities of the contestant's program on Linux.
#include "platform/linux/program/linux_child_capabilities.h"

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Past the highest capability the kernel knows, dropping it fails (EINVAL).
constexpr int CAPABILITY_MOST = 64;

}  // namespace

void linux_child_capabilities_bound()
{
    for (int capability = 0; capability < CAPABILITY_MOST; ++capability)
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            break;
}

void linux_child_capabilities_clear()
{
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    // Where the process may (it still holds CAP_SETPCAP as uid 0), uid 0 no longer means every
    // capability at the next exec.
    prctl(PR_SET_SECUREBITS,
        SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED, 0, 0,
        0);
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    syscall(SYS_capset, &header, none);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}
