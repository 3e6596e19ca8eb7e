// The fake platform's process: a scripted environment and command tail, split into arguments
// as DOS programs split theirs, Ctrl-Break on request, and a process exit that comes back to
// the test that ran the program.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>

#include "platform/fake/fake_parts.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"

extern "C" const char __executable_start;

namespace {

// The command tail's room in the program segment prefix: 127 bytes, the last one a CR.
constexpr size_t TAIL_LIMIT = 126;

std::vector<std::string> g_environment;
std::vector<std::string> g_arguments;
void (*g_break_handler)() = nullptr;

std::jmp_buf* g_exit_point = nullptr;
uint8_t g_exit_status = 0;

}  // namespace

std::vector<std::string> fake_split_arguments(const std::string& tail)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < tail.size()) {
        while (at < tail.size() && static_cast<unsigned char>(tail[at]) <= 32)
            ++at;
        size_t start = at;
        while (at < tail.size() && static_cast<unsigned char>(tail[at]) > 32)
            ++at;
        if (at > start)
            words.push_back(tail.substr(start, at - start));
    }
    return words;
}

void fake_process_reset()
{
    g_environment.clear();
    g_arguments.clear();
    g_break_handler = nullptr;
}

namespace fake {

void reset()
{
    fake_files_reset();
    fake_process_reset();
    fake_pc_reset();
    fake_program_reset();
}

void environment_set(const std::vector<std::string>& entries) { g_environment = entries; }

void command_tail_set(const std::string& tail) { g_arguments = fake_split_arguments(tail.substr(0, TAIL_LIMIT)); }

uint8_t run_program(void (*entry)())
{
    std::jmp_buf exit_point;
    std::jmp_buf* outer = g_exit_point;
    g_exit_point = &exit_point;
    if (setjmp(exit_point) == 0) {
        entry();
        ADD_FAILURE() << "the program returned without process_exit()";
    }
    g_exit_point = outer;
    return g_exit_status;
}

void press_break()
{
    if (fake_child_break())
        return;
    if (g_break_handler == nullptr) {
        ADD_FAILURE() << "Ctrl-Break with no handler installed";
        return;
    }
    g_break_handler();
}

}  // namespace fake

namespace platform {

const char* diagnostic_line_end() { return "\r\n"; }

const char* environment_entry(uint16_t index)
{
    return index < g_environment.size() ? g_environment[index].c_str() : nullptr;
}

uint16_t argument_count() { return static_cast<uint16_t>(g_arguments.size()); }

const char* argument(uint16_t index)
{
    return index >= 1 && index <= g_arguments.size() ? g_arguments[index - 1].c_str() : "";
}

uint32_t image_offset(const void* address)
{
    return static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(&__executable_start));
}

void break_install(void (*handler)()) { g_break_handler = handler; }

void process_exit(uint8_t status)
{
    g_exit_status = status;
    // Nothing of the system's own code has a destructor to skip: the jump is as good as a return.
    if (g_exit_point != nullptr)
        std::longjmp(*g_exit_point, 1);
    std::_Exit(status);
}

}  // namespace platform
