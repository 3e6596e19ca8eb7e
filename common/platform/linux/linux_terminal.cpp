// The controlling terminal on Linux: the countdown corner drawn at its real bottom-right
// corner, and its settings and foreground process group put back after a child changed them.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "common/platform/linux/linux_terminal.h"

namespace {

constexpr int NOT_YET_OPENED = -2;
int g_terminal = NOT_YET_OPENED;
termios g_saved_settings;
bool g_settings_saved = false;
pid_t g_saved_foreground = -1;

// -1 when the program has no controlling terminal. open() is safe inside a signal handler.
int posix_terminal()
{
    if (g_terminal == NOT_YET_OPENED)
        g_terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return g_terminal;
}

// The PC's colour numbers (blue 1, green 2, cyan 3, red 4, ...) in the terminal's order.
constexpr char ANSI_COLOUR[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

struct Output {
    char m_bytes[64];
    size_t m_length = 0;

    void add(const char* text)
    {
        while (*text != '\0' && m_length < sizeof m_bytes)
            m_bytes[m_length++] = *text++;
    }
    void add(char character)
    {
        if (m_length < sizeof m_bytes)
            m_bytes[m_length++] = character;
    }
    void add_number(unsigned value)
    {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            add(digits[--count]);
    }
};

// A cell's attribute: foreground in the low nibble (8 and up bright), background in bits 4 to
// 6, blinking in bit 7.
void posix_add_colours(Output& output, uint8_t attribute)
{
    uint8_t foreground = attribute & 0x0F;
    uint8_t background = (attribute >> 4) & 0x07;
    output.add("\033[0;");
    output.add(foreground >= 8 ? '9' : '3');
    output.add(ANSI_COLOUR[foreground & 0x07]);
    output.add(";4");
    output.add(ANSI_COLOUR[background]);
    if (attribute & 0x80)
        output.add(";5");
    output.add('m');
}

char posix_printable(uint8_t character) { return character >= 32 && character < 127 ? static_cast<char>(character) : ' '; }

}  // namespace

void linux_terminal_draw_corner(const uint8_t cells[4])
{
    int terminal = posix_terminal();
    if (terminal < 0)
        return;
    int saved_errno = errno;
    winsize size = {};
    unsigned rows = 25;
    unsigned columns = 80;
    if (ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col >= 2) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    Output output;
    output.add("\0337\033[");  // save the cursor with its colours
    output.add_number(rows);
    output.add(';');
    output.add_number(columns - 1);
    output.add('H');
    posix_add_colours(output, cells[1]);
    output.add(posix_printable(cells[0]));
    posix_add_colours(output, cells[3]);
    output.add(posix_printable(cells[2]));
    output.add("\0338");  // and put both back
    const char* at = output.m_bytes;
    size_t left = output.m_length;
    while (left > 0) {
        ssize_t written = write(terminal, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += written;
        left -= static_cast<size_t>(written);
    }
    errno = saved_errno;
}

void linux_terminal_save()
{
    int terminal = posix_terminal();
    g_settings_saved = terminal >= 0 && tcgetattr(terminal, &g_saved_settings) == 0;
    g_saved_foreground = g_settings_saved ? tcgetpgrp(terminal) : -1;
}

void linux_terminal_restore()
{
    if (!g_settings_saved)
        return;
    termios now;
    bool settings_changed = tcgetattr(g_terminal, &now) != 0 || memcmp(&now, &g_saved_settings, sizeof now) != 0;
    bool foreground_changed = g_saved_foreground > 0 && tcgetpgrp(g_terminal) != g_saved_foreground;
    if (!settings_changed && !foreground_changed)
        return;
    // Setting the terminal from a background process group (the child may have taken the
    // foreground) must not stop the program.
    int saved_errno = errno;
    sigset_t stop_signal, before;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stop_signal, &before);
    if (foreground_changed)
        tcsetpgrp(g_terminal, g_saved_foreground);
    if (settings_changed)
        tcsetattr(g_terminal, TCSANOW, &g_saved_settings);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = saved_errno;
}
