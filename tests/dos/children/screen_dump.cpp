// A DOS helper that writes SCREEN.TXT: the characters of the 25 rows of the colour text
// screen, each row's 80 followed by CR LF, so that a test reads what a program wrote on the
// console where no redirection reaches (standard error).
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

namespace {

constexpr uint16_t VIDEO_SEGMENT = 0xB800;
constexpr uint16_t ROWS = 25;
constexpr uint16_t COLUMNS = 80;

char g_text[ROWS * (COLUMNS + 2)];

}  // namespace

void program_entry()
{
    uint16_t used = 0;
    for (uint16_t row = 0; row < ROWS; ++row) {
        for (uint16_t column = 0; column < COLUMNS; ++column)
            g_text[used++] = static_cast<char>(
                dos_far_read_byte(VIDEO_SEGMENT, static_cast<uint16_t>(2 * (row * COLUMNS + column))));
        g_text[used++] = '\r';
        g_text[used++] = '\n';
    }
    platform::FileHandle handle;
    if (platform::file_create("SCREEN.TXT", &handle) != 0)
        platform::process_exit(90);
    uint16_t written = 0;
    platform::file_write(handle, g_text, used, &written);
    platform::file_close(handle);
    platform::process_exit(0);
}
