// The process services on Linux: arguments, environment, exit, Ctrl-C and code addresses.
#include <signal.h>
#include <stdint.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_syscalls.h"

extern char** environ;
// Provided by the linker at the first byte of the program's image.
extern "C" const char __executable_start;

namespace {

int g_argument_count = 0;
char** g_arguments = nullptr;
void (*g_break_handler)() = nullptr;
void (*g_at_exit)(uint8_t status) = nullptr;

void posix_on_interrupt(int) { g_break_handler(); }

}  // namespace

void linux_process_at_exit(void (*step)(uint8_t status)) { g_at_exit = step; }

void linux_set_arguments(int count, char** arguments)
{
    g_argument_count = count;
    g_arguments = arguments;
}

namespace platform {

const char* environment_entry(uint16_t index)
{
    if (environ == nullptr)
        return nullptr;
    for (uint16_t at = 0; at < index; ++at)
        if (environ[at] == nullptr)
            return nullptr;
    return environ[index];
}

uint16_t argument_count() { return g_argument_count > 1 ? static_cast<uint16_t>(g_argument_count - 1) : 0; }

const char* argument(uint16_t index)
{
    if (index == 0 || index >= g_argument_count)
        return "";
    return g_arguments[index];
}

uint32_t image_offset(const void* address)
{
    return static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(&__executable_start));
}

void break_install(void (*handler)())
{
    g_break_handler = handler;
    struct sigaction action = {};
    action.sa_handler = posix_on_interrupt;
    sigemptyset(&action.sa_mask);
    g_linux_syscalls.sigaction(SIGINT, &action, nullptr);
}

void process_exit(uint8_t status)
{
    if (g_at_exit != nullptr)
        g_at_exit(status);
    _exit(status);
}

const char* diagnostic_line_end() { return "\n"; }

}  // namespace platform
