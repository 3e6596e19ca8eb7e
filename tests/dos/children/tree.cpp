// A DOS child that starts a program of its own (the grandchild) and, once that has ended,
// writes TREE.TXT and ends, or loops without a DOS call, as its first argument says:
//
//   TREE write|loop PROGRAM [ARGUMENTS...]
#include "platform/files.h"
#include "platform/program.h"

namespace {

char g_tail[128];

}  // namespace

void program_entry()
{
    uint8_t length = 0;
    for (uint16_t index = 3; index <= platform::argument_count(); ++index) {
        if (index > 3)
            g_tail[length++] = ' ';
        for (const char* at = platform::argument(index); *at != '\0' && length < 120; ++at)
            g_tail[length++] = *at;
    }
    platform::ProgramRequest request = {};
    request.m_path = platform::argument(2);
    request.m_tail = g_tail;
    request.m_tail_length = length;
    platform::program_run(request);
    const char* mode = platform::argument(1);
    if (mode[0] == 'l')
        for (;;)
            asm volatile("");
    platform::FileHandle file;
    if (platform::file_create("TREE.TXT", &file) == 0) {
        uint16_t written = 0;
        platform::file_write(file, "after\r\n", 7, &written);
        platform::file_close(file);
    }
    platform::process_exit(0);
}
