// A DOS child that plays with program segment prefixes, as its argument says, then loops
// without a DOS call:
//
//   runner  makes its parent's prefix (the runner's) the current one (50h)
//   orphan  makes itself its own parent (PSP:16h), which DOS will not end
//   loop    points its terminate address (PSP:0Ah) into its loop
//   return  the same, then ends itself (4Ch): DOS's return from its end lands in its loop
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_process.h"
#include "platform/files.h"

extern "C" void prefix_tricks_loop();

asm(".pushsection .text.prefix_tricks, \"ax\"\n"
    "prefix_tricks_loop:\n"
    "  jmp prefix_tricks_loop\n"
    ".popsection");

namespace {

bool same(const char* left, const char* right)
{
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

void terminate_address_into_loop()
{
    dos_far_write_word(dos_psp_segment, 0x0A, dos_offset_of(reinterpret_cast<const void*>(&prefix_tricks_loop)));
    dos_far_write_word(dos_psp_segment, 0x0C, dos_own_segment());
}

}  // namespace

void program_entry()
{
    const char* kind = platform::argument(1);
    if (same(kind, "runner")) {
        DosCall call;
        call.m_ax = 0x5000;
        call.m_bx = dos_far_read_word(dos_psp_segment, 0x16);
        dos_call(call);
    } else if (same(kind, "orphan")) {
        dos_far_write_word(dos_psp_segment, 0x16, dos_psp_segment);
    } else if (same(kind, "loop")) {
        terminate_address_into_loop();
    } else if (same(kind, "return")) {
        terminate_address_into_loop();
        DosCall call;
        call.m_ax = 0x4C00;
        dos_call(call);
    }
    prefix_tricks_loop();
    __builtin_unreachable();
}
