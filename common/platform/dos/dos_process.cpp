// The DOS process: start, arguments from the command tail, the environment, Ctrl-Break, exit.
#include "common/platform/dos/dos_calls.h"
#include "common/platform/dos/dos_files.h"
#include "common/platform/dos/dos_pc.h"
#include "common/platform/dos/dos_process.h"
#include "common/platform/platform.h"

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

// The environment block, copied whole entries at a time into the program's own segment; the
// entries that do not fit are left out.
constexpr uint16_t ENVIRONMENT_ROOM = 2048;
constexpr uint16_t ENVIRONMENT_ENTRIES = 128;
char g_environment[ENVIRONMENT_ROOM];
const char* g_environment_entries[ENVIRONMENT_ENTRIES];
uint16_t g_environment_count = 0;

// The arguments: the command tail split into NUL-terminated words.
char g_words[TAIL_LIMIT + 1 + 64];
const char* g_arguments[64];
uint16_t g_argument_count = 0;

uint16_t g_in_dos_segment = 0;
uint16_t g_in_dos_offset = 0;
void (*g_break_handler)() = nullptr;

void dos_copy_environment()
{
    uint16_t segment = dos_far_read_word(dos_psp_segment, PSP_ENVIRONMENT);
    if (segment == 0)
        return;
    uint16_t used = 0;
    uint16_t at = 0;
    // The block ends at an empty entry; DOS keeps it below 32 KiB.
    while (at < 0x8000 && g_environment_count < ENVIRONMENT_ENTRIES) {
        uint16_t length = 0;
        while (at + length < 0x8000 && dos_far_read_byte(segment, static_cast<uint16_t>(at + length)) != 0)
            ++length;
        if (length == 0)
            return;
        if (used + length + 1 <= ENVIRONMENT_ROOM) {
            char* entry = g_environment + used;
            for (uint16_t index = 0; index < length; ++index)
                entry[index] = static_cast<char>(dos_far_read_byte(segment, static_cast<uint16_t>(at + index)));
            entry[length] = '\0';
            g_environment_entries[g_environment_count++] = entry;
            used = static_cast<uint16_t>(used + length + 1);
        }
        at = static_cast<uint16_t>(at + length + 1);
    }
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

uint16_t dos_current_psp()
{
    DosCall call;
    call.m_ax = 0x5100;
    dos_call(call);
    return call.m_bx;
}

void dos_main()
{
    asm volatile("fninit");
    dos_copy_environment();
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
    return index < g_environment_count ? g_environment_entries[index] : nullptr;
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
    interrupt_vector_set(BREAK_INTERRUPT, FarAddress{dos_offset_of(reinterpret_cast<const void*>(&dos_break_entry)),
        dos_own_segment()});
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
