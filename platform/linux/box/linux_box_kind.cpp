// The kind of box the installed runner tries first: no switch of the environment weakens it.
#include <unistd.h>

#include "platform/linux/box/linux_box.h"

LinuxBoxKind linux_box_first_kind()
{
    return geteuid() == 0 ? LinuxBoxKind::pid_namespace : LinuxBoxKind::user_namespace;
}
