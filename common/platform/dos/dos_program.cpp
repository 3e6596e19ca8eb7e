// Program execution on DOS: the child started by execute program 4B00h, and its termination
// from inside the tick handler, held back while DOS is busy.
#include "common/platform/dos/dos_calls.h"
#include "common/platform/dos/dos_pc.h"
#include "common/platform/dos/dos_process.h"
#include "common/platform/dos/dos_termination.h"
#include "common/platform/platform.h"

extern "C" {
uint32_t dos_execute(const char* path, const void* parameter_block);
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
// The BIOS tick count at 0040:006Ch, for the child's wall time.
constexpr uint16_t BIOS_DATA_SEGMENT = 0x40;
constexpr uint16_t BIOS_TICK_COUNT = 0x6C;
// The BIOS keyboard buffer: head, tail and the buffer's bounds, offsets in segment 40h.
constexpr uint16_t KEYBOARD_HEAD = 0x1A;
constexpr uint16_t KEYBOARD_TAIL = 0x1C;
constexpr uint16_t KEYBOARD_START = 0x80;
constexpr uint16_t KEYBOARD_END = 0x82;
constexpr uint16_t ESCAPE_KEY = 0x011B;

struct [[gnu::packed]] ParameterBlock {
    uint16_t m_environment;  // 0: a copy of the program's own environment
    FarAddress m_tail;
    FarAddress m_first_fcb;
    FarAddress m_second_fcb;
};

char g_path[PATH_LIMIT + 1];
char g_tail[1 + TAIL_LIMIT + 1];
uint8_t g_first_fcb[FCB_SIZE];
uint8_t g_second_fcb[FCB_SIZE];
ParameterBlock g_block;

platform::ProgramEnd g_last_end = {};
volatile bool g_termination_pending = false;
volatile bool g_terminated = false;
volatile uint8_t g_termination_code = 0;
// The BIOS tick count when the termination was asked: the ticks it waited count from there.
volatile uint32_t g_termination_asked_at = 0;
// Where a wake-up key went, 0 for none, and the buffer's tail behind it.
volatile uint16_t g_key_slot = 0;
volatile uint16_t g_key_tail = 0;
FarAddress g_idle_before = {};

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
    // The size of the block at the prefix, from its memory control block just below it.
    return RunningProgram{psp, dos_far_read_word(static_cast<uint16_t>(psp - 1), 3)};
}

bool dos_keyboard_buffer_empty()
{
    return dos_far_read_word(BIOS_DATA_SEGMENT, KEYBOARD_HEAD) == dos_far_read_word(BIOS_DATA_SEGMENT, KEYBOARD_TAIL);
}

void dos_put_key(uint16_t key)
{
    uint16_t slot = dos_far_read_word(BIOS_DATA_SEGMENT, KEYBOARD_TAIL);
    dos_far_write_word(BIOS_DATA_SEGMENT, slot, key);
    uint16_t tail = static_cast<uint16_t>(slot + 2);
    if (tail >= dos_far_read_word(BIOS_DATA_SEGMENT, KEYBOARD_END))
        tail = dos_far_read_word(BIOS_DATA_SEGMENT, KEYBOARD_START);
    dos_far_write_word(BIOS_DATA_SEGMENT, KEYBOARD_TAIL, tail);
    g_key_slot = slot;
    g_key_tail = tail;
}

// A wake-up key that the child did not read is taken out again, so that it reaches nobody.
void dos_take_back_key()
{
    if (g_key_slot == 0)
        return;
    asm volatile("cli" ::: "memory");
    if (dos_far_read_word(BIOS_DATA_SEGMENT, KEYBOARD_HEAD) == g_key_slot
        && dos_far_read_word(BIOS_DATA_SEGMENT, KEYBOARD_TAIL) == g_key_tail)
        dos_far_write_word(BIOS_DATA_SEGMENT, KEYBOARD_TAIL, g_key_slot);
    asm volatile("sti" ::: "memory");
    g_key_slot = 0;
}

void dos_try_termination(bool from_idle)
{
    TerminationMoment moment;
    moment.m_pending = g_termination_pending;
    uint32_t waited = dos_bios_ticks() - g_termination_asked_at;
    moment.m_waited_ticks = static_cast<uint16_t>(waited < 0xFFFF ? waited : 0xFFFF);
    moment.m_child_executing = dos_child_executing != 0;
    moment.m_in_dos = dos_in_dos_flag();
    moment.m_from_idle = from_idle;
    moment.m_own_psp = dos_psp_segment;
    moment.m_interrupted_segment = dos_interrupted_segment();
    if (!dos_termination_due(moment, &dos_running_program)) {
        if (!moment.m_pending || !moment.m_child_executing || from_idle)
            return;
        if (dos_wake_by_key_due(moment.m_waited_ticks, dos_keyboard_buffer_empty()))
            dos_put_key(ESCAPE_KEY);
        return;
    }
    g_termination_pending = false;
    g_terminated = true;
    // Ends the child; DOS goes on in the program after its execute program call.
    DosCall call;
    call.m_ax = static_cast<uint16_t>(0x4C00 | g_termination_code);
    dos_call(call);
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

namespace platform {

uint16_t program_execute(const char* path, const char* tail, uint8_t tail_length)
{
    g_last_end = ProgramEnd{};
    g_terminated = false;
    if (g_termination_pending) {
        // The time ran out before the child could run.
        g_termination_pending = false;
        g_last_end.m_kind = ProgramEndKind::terminated;
        g_last_end.m_exit_code = g_termination_code;
        return 0;
    }
    dos_prepare_start(path, tail, tail_length);
    dos_after_interrupt_set(&dos_try_termination);
    g_idle_before = interrupt_vector_get(IDLE_INTERRUPT);
    interrupt_vector_set(IDLE_INTERRUPT, interrupt_handler_address(&dos_on_idle));

    uint32_t ticks_before = dos_bios_ticks();
    dos_child_executing = 1;
    uint32_t result = dos_execute(g_path, &g_block);
    dos_child_executing = 0;
    uint32_t ticks_after = dos_bios_ticks();
    dos_take_back_key();

    interrupt_vector_set(IDLE_INTERRUPT, g_idle_before);
    if ((result & CARRY) != 0) {
        g_last_end.m_kind = ProgramEndKind::not_started;
        g_last_end.m_start_error = static_cast<uint16_t>(result);
        return g_last_end.m_start_error;
    }
    DosCall call;
    call.m_ax = 0x4D00;
    dos_call(call);
    g_last_end.m_kind = g_terminated ? ProgramEndKind::terminated : ProgramEndKind::exited;
    g_last_end.m_exit_code = static_cast<uint8_t>(call.m_ax & 0xFF);
    // A tick is 1/18.2 s, about 55 ms.
    g_last_end.m_wall_ms = (ticks_after - ticks_before) * 55;
    return 0;
}

void program_terminate(uint8_t return_code)
{
    g_termination_code = return_code;
    g_termination_asked_at = dos_bios_ticks();
    // Made when the tick's handler has returned to its entry, on this tick if DOS is free.
    g_termination_pending = true;
}

void program_limits_set(uint32_t, uint32_t, uint32_t) {}

// DOS has no users.
uint16_t program_user_set(const char*) { return 0; }

void program_end_leftovers() {}

ProgramEnd program_last_end() { return g_last_end; }

// DOS has no signals.
const char* signal_words(uint8_t) { return ""; }

uint8_t output_limit_signal() { return 0; }

}  // namespace platform
