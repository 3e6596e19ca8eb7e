// The child's filter where none is written for the processor: nothing is refused.
#include "platform/linux/program/linux_child_filter.h"

int linux_child_filter_apply() { return 0; }
