// The kind of box the tests' build of the runner tries first: HOURVANE_TEST_BOX=user or =none
// picks the weaker paths on a machine that allows the strongest, so that the tests reach them.
// Never linked into the installed programs.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/box/linux_box.h"

LinuxBoxKind linux_box_first_kind()
{
    const char* wanted = getenv("HOURVANE_TEST_BOX");
    if (wanted != nullptr && strcmp(wanted, "none") == 0)
        return LinuxBoxKind::none;
    if (wanted != nullptr && strcmp(wanted, "user") == 0)
        return LinuxBoxKind::user_namespace;
    return geteuid() == 0 ? LinuxBoxKind::pid_namespace : LinuxBoxKind::user_namespace;
}
