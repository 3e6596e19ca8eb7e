// Program execution on DOS: the child loaded by execute program 4B01h and entered by the
// program, and its termination, asked from inside the tick handler and made at the child's next
// call or at a tick in its own code, held back while DOS is busy. The end is the child's own
// program's, whatever program of its runs and whatever it made of its prefix, made by the INT
// 21h vector found at the start; one that DOS did not make stays asked for.
#include "platform/dos/dos_call_hooks.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_interrupt_controller.h"
#include "platform/dos/dos_leftover_memory.h"
#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_pc_state.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_second_clock.h"
#include "platform/dos/dos_termination.h"
#include "platform/pc.h"
#include "platform/program.h"

extern "C" {
uint32_t dos_execute(const char* path, void* parameter_block);
// Read by the Ctrl-Break entry: while a child runs, Ctrl-Break ends the child.
volatile uint8_t dos_child_executing = 0;
}

namespace {

using platform::FarAddress;

constexpr uint8_t PATH_LIMIT = 79;
constexpr uint8_t TAIL_LIMIT = 126;
constexpr uint8_t IDLE_INTERRUPT = 0x28;
constexpr uint16_t FCB_SIZE = 37;
constexpr uint32_t CARRY = 0x10000;
// In a program segment prefix: the terminate address (INT 22h) and the parent's prefix.
constexpr uint16_t PSP_TERMINATE_ADDRESS = 0x0A;
constexpr uint16_t PSP_PARENT = 0x16;
// The BIOS tick count at 0040:006Ch, for the child's wall time.
constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr uint16_t BIOS_TICK_COUNT = 0x6C;

struct [[gnu::packed]] ParameterBlock {
    uint16_t m_environment;  // 0: a copy of the program's own environment
    FarAddress m_tail;
    FarAddress m_first_fcb;
    FarAddress m_second_fcb;
    FarAddress m_stack;  // filled by the load: the child's SS:SP and CS:IP
    FarAddress m_entry;
};

char g_path[PATH_LIMIT + 1];
char g_tail[1 + TAIL_LIMIT + 1];
uint8_t g_first_fcb[FCB_SIZE];
uint8_t g_second_fcb[FCB_SIZE];
ParameterBlock g_block;

volatile bool g_terminated = false;
// The BIOS tick count when the termination was asked: the ticks it waited count from there.
volatile uint32_t g_termination_asked_at = 0;
FarAddress g_idle_before = {};
// The interrupt controllers' masks as the run found them.
uint16_t g_masks_before = 0;

FarAddress dos_far(const void* address) { return FarAddress{dos_offset_of(address), dos_own_segment()}; }

// Parse file name 29h with control value 1 (leading separators skipped); returns where the
// text goes on after the parsed name.
const char* dos_parse_file_name(const char* text, uint8_t* fcb)
{
    uint16_t position = dos_offset_of(text);
    uint16_t function = 0x2901;
    asm volatile("int $0x21"
                 : "+S"(position), "+a"(function)
                 : "D"(static_cast<uint32_t>(dos_offset_of(fcb)))
                 : "memory", "cc");
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(position));
}

uint32_t dos_bios_ticks()
{
    return static_cast<uint32_t>(dos_far_read_word(BIOS_DATA_SEGMENT, BIOS_TICK_COUNT + 2)) << 16
        | dos_far_read_word(BIOS_DATA_SEGMENT, BIOS_TICK_COUNT);
}

RunningProgram dos_running_program()
{
    uint16_t psp = dos_current_psp();
    // This program's prefix is current only when the child made it so.
    if (psp == dos_psp_segment)
        psp = dos_child_psp;
    // The size of the block at the prefix, from its memory control block just below it.
    return RunningProgram{psp, dos_far_read_word(static_cast<uint16_t>(psp - 1), 3)};
}

TerminationMoment dos_moment(bool from_idle, bool at_call)
{
    TerminationMoment moment;
    moment.m_pending = dos_end_pending != 0;
    uint32_t waited = dos_bios_ticks() - g_termination_asked_at;
    moment.m_waited_ticks = static_cast<uint16_t>(waited < 0xFFFF ? waited : 0xFFFF);
    moment.m_child_executing = dos_child_running != 0;
    moment.m_in_dos = dos_in_dos_flag();
    moment.m_critical_error = dos_critical_error_flag();
    moment.m_from_idle = from_idle;
    moment.m_own_psp = dos_psp_segment;
    moment.m_interrupted_segment = at_call ? 0 : dos_interrupted_segment();
    moment.m_calls_under_way = dos_calls_under_way;
    moment.m_in_interrupt = dos_interrupt_in_service();
    moment.m_at_call = at_call;
    moment.m_own_segment = dos_own_segment();
    return moment;
}

bool dos_end_due_now(bool from_idle, bool at_call, TerminationMoment* moment)
{
    *moment = dos_moment(from_idle, at_call);
    return dos_termination_may_ask(*moment) && dos_termination_due_for(*moment, dos_running_program());
}

// The child's own program made the one the next terminate call ends: its prefix current, and
// kept as above. Programs it started are left with it; their memory and files are
// taken back after the run.
// The child's prefix leads back here when it ends, whatever the child wrote there: its parent
// this program, its terminate address this program's return from the execute call.
void dos_child_prefix_keep()
{
    FarAddress back{dos_offset_of(reinterpret_cast<const void*>(&dos_child_return)), dos_own_segment()};
    dos_far_write_word(dos_child_psp, PSP_TERMINATE_ADDRESS, back.m_offset);
    dos_far_write_word(dos_child_psp, PSP_TERMINATE_ADDRESS + 2, back.m_segment);
    dos_far_write_word(dos_child_psp, PSP_PARENT, dos_psp_segment);
}

void dos_child_end_prepare()
{
    DosCall call;
    call.m_ax = 0x5000;
    call.m_bx = dos_child_psp;
    dos_call_direct(call);
    dos_child_prefix_keep();
    g_terminated = true;
}

// After a handler of the program (the tick's, the idle call's) has run.
void dos_try_termination(bool from_idle)
{
    // Every interrupt of the program's comes here: without a request, nothing is read.
    if (dos_child_running != 0)
        dos_child_prefix_keep();
    if (dos_end_pending == 0)
        return;
    TerminationMoment moment;
    if (!dos_end_due_now(from_idle, false, &moment))
        return;
    // Ends the child; DOS goes on in the program after its execute program call, and this
    // handler's place on the interrupt stack and the calls under way are given up.
    uint16_t calls = dos_calls_under_way;
    uint8_t stack_in_use = dos_interrupt_stack_in_use;
    dos_calls_under_way = 0;
    dos_interrupt_stack_in_use = 0;
    dos_child_end_prepare();
    DosCall call;
    call.m_ax = static_cast<uint16_t>(0x4C00 | dos_end_return_code);
    dos_call_direct(call);
    // DOS did not end it: the end stays asked for, and this handler returns as it came.
    dos_calls_under_way = calls;
    dos_interrupt_stack_in_use = stack_in_use;
}

// DOS's idle call while the child waits for input: a termination that waits is made here.
void dos_on_idle()
{
    platform::interrupt_call(g_idle_before);
    dos_try_termination(true);
}

void dos_prepare_start(const char* path, const char* tail, uint8_t tail_length)
{
    uint8_t length = 0;
    while (length < PATH_LIMIT && path[length] != '\0') {
        g_path[length] = path[length];
        ++length;
    }
    g_path[length] = '\0';

    uint8_t tail_used = tail_length < TAIL_LIMIT ? tail_length : TAIL_LIMIT;
    g_tail[0] = static_cast<char>(tail_used);
    for (uint8_t at = 0; at < tail_used; ++at)
        g_tail[1 + at] = tail[at];
    g_tail[1 + tail_used] = '\r';

    const char* next = dos_parse_file_name(g_tail + 1, g_first_fcb);
    dos_parse_file_name(next, g_second_fcb);

    g_block.m_environment = 0;
    g_block.m_tail = dos_far(g_tail);
    g_block.m_first_fcb = dos_far(g_first_fcb);
    g_block.m_second_fcb = dos_far(g_second_fcb);
}

}  // namespace

uint32_t dos_call_hook_verdict()
{
    TerminationMoment moment;
    bool end_due = dos_end_due_now(false, true, &moment);
    if (end_due)
        dos_child_end_prepare();
    return static_cast<uint32_t>(dos_hook_verdict(moment, end_due));
}

namespace platform {

// The limits, the user and the box of the request are not DOS's: it runs the path and its tail.
ProgramEnd program_run(const ProgramRequest& request)
{
    ProgramEnd end = {};
    g_terminated = false;
    if (dos_end_pending != 0) {
        // The time ran out before the child could run.
        dos_end_pending = 0;
        end.m_kind = ProgramEndKind::terminated;
        end.m_exit_code = dos_end_return_code;
        return end;
    }
    dos_prepare_start(request.m_path, request.m_tail, request.m_tail_length);
    dos_after_interrupt_set(&dos_try_termination);
    g_idle_before = interrupt_vector_get(IDLE_INTERRUPT);
    interrupt_vector_set(IDLE_INTERRUPT, interrupt_handler_address(&dos_on_idle));

    dos_memory_owners_note();
    dos_pc_state_note();
    g_masks_before = dos_interrupt_masks();
    // What an earlier program left in service would hold the clocks back.
    dos_interrupts_left_in_service_end();
    dos_call_hooks_install();
    dos_second_clock_start();

    uint32_t ticks_before = dos_bios_ticks();
    dos_child_executing = 1;
    uint32_t result = dos_execute(g_path, &g_block);
    dos_child_executing = 0;
    // Made, or void: the child has ended.
    dos_end_pending = 0;
    uint32_t ticks_after = dos_bios_ticks();

    dos_second_clock_stop();
    dos_call_hooks_remove();
    interrupt_vector_set(IDLE_INTERRUPT, g_idle_before);
    if ((result & CARRY) != 0) {
        end.m_kind = ProgramEndKind::not_started;
        end.m_start_error = static_cast<uint16_t>(result);
        return end;
    }
    DosCall call;
    call.m_ax = 0x4D00;
    dos_call(call);
    end.m_kind = g_terminated ? ProgramEndKind::terminated : ProgramEndKind::exited;
    end.m_exit_code = static_cast<uint8_t>(call.m_ax & 0xFF);
    // A tick is 1/18.2 s, about 55 ms.
    end.m_wall_ms = (ticks_after - ticks_before) * 55;
    return end;
}

void program_terminate(uint8_t return_code)
{
    dos_end_return_code = return_code;
    g_termination_asked_at = dos_bios_ticks();
    // Made when the tick's handler has returned to its entry, on this tick if DOS is free and
    // the child's own code runs, else at the child's next call.
    dos_end_pending = 1;
}

// DOS has no users.
uint16_t program_user_find(const char*, ProgramUser& found)
{
    found = {};
    return 0;
}

// What the child left of the PC beside the vectors: the interrupt controllers (a child that
// ended inside a handler leaves its interrupt in service), the timer chip's rate, DOS's
// drive, folder and settings, the screen's mode and cursor, its memory and open files. The
// folder comes first: the run log is written where the run began.
void program_end_leftovers(ProgramEnd&)
{
    dos_pc_state_restore();
    dos_interrupts_left_in_service_end();
    dos_interrupt_masks_set(g_masks_before);
    dos_timer_standard_rate();
    dos_memory_leftovers_free();
}

// DOS has no signals.
const char* signal_words(uint8_t) { return ""; }

uint8_t output_limit_signal() { return 0; }

}  // namespace platform
