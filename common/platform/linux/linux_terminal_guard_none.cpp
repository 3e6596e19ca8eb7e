// The terminal guard where no filter is written for the processor: nothing is refused.
#include "common/platform/linux/linux_terminal_guard.h"

int linux_terminal_guard_apply() { return 0; }
