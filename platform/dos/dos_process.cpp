// The DOS process: start, arguments from the command tail, the environment, Ctrl-Break, exit.
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_call_hooks.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_environment_block.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_pc.h"
#include "platform/files.h"
#include "platform/pc.h"

extern "C" {
uint16_t dos_psp_segment = 0;
[[noreturn]] void dos_main();
void dos_on_break();
void dos_break_entry();
}

namespace {

// Offsets in the program segment prefix.
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_TAIL_LENGTH = 0x80;
constexpr uint16_t PSP_TAIL = 0x81;
constexpr uint8_t TAIL_LIMIT = 127;
constexpr uint8_t BREAK_INTERRUPT = 0x23;
// The exit status of a program whose environment has no end.
constexpr uint8_t ENVIRONMENT_STOP = 1;

// The environment block, read where DOS keeps it.
uint16_t g_environment_segment = 0;
EnvironmentCursor g_environment;

// The arguments: the command tail split into NUL-terminated words.
char g_words[TAIL_LIMIT + 1 + 64];
const char* g_arguments[64];
uint16_t g_argument_count = 0;

uint16_t g_in_dos_segment = 0;
uint16_t g_in_dos_offset = 0;
void (*g_break_handler)() = nullptr;

// A byte of the environment block; a type of its own, so that the walk calls it directly.
constexpr auto dos_environment_byte = [](uint16_t offset) { return dos_far_read_byte(g_environment_segment, offset); };

// One that does not end within 32 KiB would lose its last entries without a word: the program
// stops instead.
void dos_check_environment()
{
    g_environment_segment = dos_far_read_word(dos_psp_segment, PSP_ENVIRONMENT);
    if (g_environment_segment == 0 || dos_environment_ends(dos_environment_byte))
        return;
    static const char LINE[] = "The environment does not end within the 32768 bytes DOS allows.\r\n";
    uint16_t written = 0;
    platform::file_write(platform::STANDARD_ERROR, LINE, sizeof LINE - 1, &written);
    platform::process_exit(ENVIRONMENT_STOP);
}

// Every byte of code 32 or less separates arguments; there is no quoting.
void dos_split_command_tail()
{
    uint8_t length = dos_far_read_byte(dos_psp_segment, PSP_TAIL_LENGTH);
    if (length > TAIL_LIMIT)
        length = TAIL_LIMIT;
    uint16_t used = 0;
    bool inside = false;
    for (uint8_t at = 0; at < length; ++at) {
        uint8_t byte = dos_far_read_byte(dos_psp_segment, static_cast<uint16_t>(PSP_TAIL + at));
        if (byte <= ' ') {
            if (inside)
                g_words[used++] = '\0';
            inside = false;
            continue;
        }
        if (!inside)
            g_arguments[g_argument_count++] = g_words + used;
        inside = true;
        g_words[used++] = static_cast<char>(byte);
    }
    g_words[used] = '\0';
}

void dos_find_in_dos_flag()
{
    uint16_t segment;
    uint16_t offset;
    asm volatile("pushw %%es\n\tmovb $0x34, %%ah\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(segment), "=b"(offset)
                 :
                 : "eax", "memory");
    g_in_dos_segment = segment;
    g_in_dos_offset = offset;
}

}  // namespace

uint8_t dos_in_dos_flag()
{
    if (g_in_dos_segment == 0)
        return 0;
    return dos_far_read_byte(g_in_dos_segment, g_in_dos_offset);
}

uint8_t dos_critical_error_flag()
{
    if (g_in_dos_segment == 0 || g_in_dos_offset == 0)
        return 0;
    return dos_far_read_byte(g_in_dos_segment, static_cast<uint16_t>(g_in_dos_offset - 1));
}

uint16_t dos_current_psp()
{
    DosCall call;
    call.m_ax = 0x5100;
    dos_call_direct(call);
    return call.m_bx;
}

void dos_main()
{
    asm volatile("fninit");
    dos_check_environment();
    dos_split_command_tail();
    dos_find_in_dos_flag();
    dos_files_start();
    program_entry();
}

void dos_on_break()
{
    if (g_break_handler != nullptr)
        g_break_handler();
}

namespace platform {

const char* environment_entry(uint16_t index)
{
    if (g_environment_segment == 0)
        return nullptr;
    return g_environment.entry(index, dos_environment_byte);
}

uint16_t argument_count() { return g_argument_count; }

const char* argument(uint16_t index)
{
    if (index == 0 || index > g_argument_count)
        return "";
    return g_arguments[index - 1];
}

uint32_t image_offset(const void* address)
{
    // The image is one segment loaded at the image start: segment 0, the offset as it is.
    return dos_offset_of(address);
}

void break_install(void (*handler)())
{
    g_break_handler = handler;
    interrupt_vector_set(
        BREAK_INTERRUPT, FarAddress{dos_offset_of(reinterpret_cast<const void*>(&dos_break_entry)), dos_own_segment()});
}

void process_exit(uint8_t status)
{
    dos_put_back_hooked_vectors();
    DosCall call;
    call.m_ax = static_cast<uint16_t>(0x4C00 | status);
    dos_call(call);
    __builtin_unreachable();
}

const char* diagnostic_line_end() { return "\r\n"; }

}  // namespace platform
