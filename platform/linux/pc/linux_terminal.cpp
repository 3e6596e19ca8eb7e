// The controlling terminal on Linux: the countdown corner drawn at its real bottom-right
// corner without ever waiting for it, and what a child could change of it, and of the files
// behind the standard handles, put back after the run.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"
#include "platform/linux/pc/linux_terminal.h"

namespace {

// Opened once, where the first run starts; -1 without a controlling terminal. Its own open
// file is non-blocking: a terminal that takes no output (suspended, or its reader gone)
// never holds the tick that draws on it.
int g_terminal = -1;
bool g_terminal_opened = false;

// What the run found, for linux_terminal_restore().
bool g_saved = false;
bool g_settings_saved = false;
termios g_saved_settings;
pid_t g_saved_foreground = -1;
bool g_size_saved = false;
winsize g_saved_size;
bool g_exclusive_saved = false;
int g_saved_exclusive = 0;
// The status flags of the open files behind descriptors 0 to 2, -1 where none is open. The
// child shares those open files, so its O_NONBLOCK would be the judging script's too.
constexpr int STANDARD_FILES = 3;
int g_saved_status[STANDARD_FILES] = {-1, -1, -1};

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

// The rest of a drawing that the terminal took only part of: it goes first when the terminal
// takes output again, so the terminal never stays inside half an escape sequence.
Output g_unwritten;

// Writes what the terminal takes now of g_unwritten, and keeps the rest; the bytes written.
size_t posix_write_unwritten()
{
    size_t done = 0;
    while (done < g_unwritten.m_length) {
        ssize_t written = g_linux_syscalls.write(g_terminal, g_unwritten.m_bytes + done, g_unwritten.m_length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    memmove(g_unwritten.m_bytes, g_unwritten.m_bytes + done, g_unwritten.m_length - done);
    g_unwritten.m_length -= done;
    return done;
}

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

char posix_printable(uint8_t character)
{
    return character >= 32 && character < 127 ? static_cast<char>(character) : ' ';
}

}  // namespace

void linux_terminal_draw_corner(const uint8_t cells[4])
{
    if (g_terminal < 0)
        return;
    int saved_errno = errno;
    // A terminal that took only part of the last drawing gets the rest first, and no new one
    // until it has taken it.
    posix_write_unwritten();
    if (g_unwritten.m_length != 0) {
        errno = saved_errno;
        return;
    }
    winsize size = {};
    unsigned rows = 25;
    unsigned columns = 80;
    if (g_linux_pc_calls.ioctl(g_terminal, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col >= 2) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    Output& output = g_unwritten;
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
    // A terminal that takes no output now gets none this tick.
    if (posix_write_unwritten() == 0)
        g_unwritten.m_length = 0;
    errno = saved_errno;
}

void linux_terminal_save()
{
    if (!g_terminal_opened) {
        g_terminal_opened = true;
        g_terminal = g_linux_syscalls.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
    }
    for (int handle = 0; handle < STANDARD_FILES; ++handle)
        g_saved_status[handle] = g_linux_syscalls.fcntl(handle, F_GETFL, 0);
    g_settings_saved = g_terminal >= 0 && g_linux_pc_calls.tcgetattr(g_terminal, &g_saved_settings) == 0;
    g_saved_foreground = g_settings_saved ? g_linux_pc_calls.tcgetpgrp(g_terminal) : -1;
    g_size_saved = g_terminal >= 0 && g_linux_pc_calls.ioctl(g_terminal, TIOCGWINSZ, &g_saved_size) == 0;
    g_exclusive_saved = g_terminal >= 0 && g_linux_pc_calls.ioctl(g_terminal, TIOCGEXCL, &g_saved_exclusive) == 0;
    g_saved = true;
}

namespace {

void posix_restore_status_flags()
{
    for (int handle = 0; handle < STANDARD_FILES; ++handle) {
        int now = g_linux_syscalls.fcntl(handle, F_GETFL, 0);
        if (g_saved_status[handle] >= 0 && now >= 0 && now != g_saved_status[handle])
            g_linux_syscalls.fcntl(handle, F_SETFL, g_saved_status[handle]);
    }
}

void posix_restore_terminal()
{
    termios settings;
    bool settings_changed = g_settings_saved
        && (g_linux_pc_calls.tcgetattr(g_terminal, &settings) != 0
            || memcmp(&settings, &g_saved_settings, sizeof settings) != 0);
    bool foreground_changed = g_saved_foreground > 0 && g_linux_pc_calls.tcgetpgrp(g_terminal) != g_saved_foreground;
    winsize size;
    bool size_changed = g_size_saved
        && (g_linux_pc_calls.ioctl(g_terminal, TIOCGWINSZ, &size) != 0
            || memcmp(&size, &g_saved_size, sizeof size) != 0);
    int exclusive = 0;
    bool exclusive_changed = g_exclusive_saved
        && (g_linux_pc_calls.ioctl(g_terminal, TIOCGEXCL, &exclusive) != 0 || exclusive != g_saved_exclusive);
    if (foreground_changed)
        g_linux_pc_calls.tcsetpgrp(g_terminal, g_saved_foreground);
    if (settings_changed)
        g_linux_pc_calls.tcsetattr(g_terminal, TCSANOW, &g_saved_settings);
    if (size_changed)
        g_linux_pc_calls.ioctl(g_terminal, TIOCSWINSZ, &g_saved_size);
    if (exclusive_changed)
        g_linux_pc_calls.ioctl(g_terminal, g_saved_exclusive != 0 ? TIOCEXCL : TIOCNXCL, nullptr);
    // Whether output was suspended before the run cannot be asked of the terminal; suspended
    // after it, it would hold the judging script at its next line.
    g_linux_pc_calls.tcflow(g_terminal, TCOON);
    // What came in during the run was the program's to read: the terminal's answers to the
    // program's queries, left unread, would be the judging shell's next command.
    g_linux_pc_calls.tcflush(g_terminal, TCIFLUSH);
    posix_write_unwritten();
}

}  // namespace

void linux_terminal_restore()
{
    if (!g_saved)
        return;
    int saved_errno = errno;
    posix_restore_status_flags();
    if (g_terminal >= 0) {
        // Setting the terminal from a background process group (the child may have taken the
        // foreground) must not stop the program.
        sigset_t stop_signal, before;
        sigemptyset(&stop_signal);
        sigaddset(&stop_signal, SIGTTOU);
        g_linux_syscalls.sigprocmask(SIG_BLOCK, &stop_signal, &before);
        posix_restore_terminal();
        g_linux_syscalls.sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    errno = saved_errno;
}
