// The group layouts the installed runner tries: every one, the strongest the machine allows
// first; no switch of the environment weakens it.
#include "platform/linux/box/linux_box_group.h"

bool linux_box_group_layout_allowed(LinuxGroupLayout) { return true; }
