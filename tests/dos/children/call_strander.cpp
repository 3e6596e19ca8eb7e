// A DOS child whose own INT 08h handler (passing every tick on first) leaves, at its fifth
// tick, the console input (21h 08h) that the main code waits in, by a path of its own: it
// resets the stack to the main code's and jumps into a loop without DOS calls. With "wait" it
// leaves nothing and the input waits on: its handler only passes the ticks on.
//
//   STRAND leave|wait
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

extern "C" {
void call_strander_tick();
void call_strander_loop();
uint16_t call_strander_stack[2];
uint16_t call_strander_before[2];
uint16_t call_strander_ticks = 0;
uint8_t call_strander_leaves = 0;
}

asm(".pushsection .text.call_strander, \"ax\"\n"
    "call_strander_tick:\n"
    "  pushfw\n"
    "  lcallw *%cs:call_strander_before\n"
    "  cmpb $0, %cs:call_strander_leaves\n"
    "  je 1f\n"
    "  incw %cs:call_strander_ticks\n"
    "  cmpw $5, %cs:call_strander_ticks\n"
    "  jne 1f\n"
    "  movw %cs:call_strander_stack + 2, %ss\n"
    "  movw %cs:call_strander_stack, %sp\n"
    "  sti\n"
    "call_strander_loop:\n"
    "  jmp call_strander_loop\n"
    "1: iretw\n"
    ".popsection");

void program_entry()
{
    call_strander_leaves = platform::argument(1)[0] == 'l' ? 1 : 0;
    asm volatile("cli");
    call_strander_before[0] = dos_far_read_word(0, 8 * 4);
    call_strander_before[1] = dos_far_read_word(0, 8 * 4 + 2);
    dos_far_write_word(0, 8 * 4, dos_offset_of(reinterpret_cast<const void*>(&call_strander_tick)));
    dos_far_write_word(0, 8 * 4 + 2, dos_own_segment());
    uint16_t stack_segment;
    uint16_t stack_pointer;
    asm volatile("movw %%ss, %0\n\tmovw %%sp, %1" : "=r"(stack_segment), "=r"(stack_pointer));
    call_strander_stack[0] = stack_pointer;
    call_strander_stack[1] = stack_segment;
    asm volatile("sti");
    DosCall call;
    call.m_ax = 0x0800;
    dos_call(call);
    call_strander_loop();
    __builtin_unreachable();
}
