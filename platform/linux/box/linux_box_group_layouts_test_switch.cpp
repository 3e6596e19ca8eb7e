// The group layouts the tests' build of the runner tries: HOURVANE_TEST_GROUP=unified or =split
// picks one, =none none, so that the tests reach each layout and the path without a group on a
// machine that has them. Never linked into the installed programs.
#include <stdlib.h>
#include <string.h>

#include "platform/linux/box/linux_box_group.h"

bool linux_box_group_layout_allowed(LinuxGroupLayout layout)
{
    const char* wanted = getenv("HOURVANE_TEST_GROUP");
    if (wanted == nullptr)
        return true;
    return (layout == LinuxGroupLayout::unified && strcmp(wanted, "unified") == 0)
        || (layout == LinuxGroupLayout::split && strcmp(wanted, "split") == 0);
}
