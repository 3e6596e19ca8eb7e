// The installed programs' system-call table: the real calls, always.
#include "platform/linux/linux_syscalls.h"

void linux_syscalls_start() {}
