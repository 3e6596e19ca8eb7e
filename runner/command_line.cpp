// The runner's command line and the child's command tail.
//
// Portable code: no operating-system calls here.
#include "runner/command_line.h"

#include "platform/files.h"

String command_argument(uint16_t index) { return String(StringView::of_terminated(platform::argument(index))); }

String child_command_tail()
{
    String tail;
    uint16_t count = platform::argument_count();
    for (uint16_t index = 3; index <= count && index != 0; ++index) {
        tail.append(command_argument(index).view());
        tail.append(' ');
    }
    return tail;
}
