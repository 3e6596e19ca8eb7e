// The fake platform's child program: started from a script, run for a scripted number of
// ticks raised through vector 08h, ended by itself or by program_terminate(), and what it
// received kept for the test.
#include <gtest/gtest.h>

#include <deque>

#include "platform/dos/dos_termination.h"
#include "platform/fake/fake_parts.h"
#include "platform/fake/fake_platform.h"
#include "platform/pc.h"
#include "platform/program.h"

namespace {

// What execute program takes: a path of 79 characters, a tail of 126 (then its CR).
constexpr size_t PATH_LIMIT = 79;
constexpr size_t TAIL_LIMIT = 126;
// Where the program and its child are in memory, for the DOS layer's termination decision: the
// child's ticks come in its own code.
constexpr uint16_t OWN_PSP = 0x0800;
constexpr uint16_t CHILD_PSP = 0x1800;
constexpr uint16_t CHILD_PARAGRAPHS = 0x8000;
constexpr uint16_t CHILD_CODE = CHILD_PSP + 0x10;
constexpr uint8_t IDLE_INTERRUPT = 0x28;
// A child that was never terminated after this many more ticks is a fault of the test.
constexpr uint32_t NEVER_ENDING_LIMIT = 1000000;

std::deque<fake::ChildScript> g_scripts;
std::vector<fake::ChildSeen> g_children;
platform::ProgramEnd g_last_end = {};

bool g_child_running = false;
bool g_terminate_now = false;
bool g_break_now = false;
uint8_t g_terminate_code = 0;
// Asked while the child ran, and waiting, as on DOS, for a moment DOS is free.
bool g_terminate_waiting = false;
platform::FarAddress g_idle_before = {};
// Asked while no child ran: the next execute starts none.
bool g_terminate_pending = false;
uint32_t g_terminate_requests = 0;
uint8_t g_last_terminate_code = 0;
uint8_t g_in_dos = 0;
uint32_t g_leftovers_ends = 0;

uint16_t start_failed(uint16_t code)
{
    g_last_end.m_kind = platform::ProgramEndKind::not_started;
    g_last_end.m_start_error = code;
    return code;
}

RunningProgram running_child() { return RunningProgram{CHILD_PSP, CHILD_PARAGRAPHS}; }

// The termination asked from the tick handler ends the child only when the DOS layer's rule
// lets it: DOS free and the child's own code running, or DOS's idle call.
void try_terminate(bool from_idle)
{
    TerminationMoment moment;
    moment.m_pending = g_terminate_waiting;
    moment.m_child_executing = g_child_running;
    moment.m_in_dos = g_in_dos;
    moment.m_from_idle = from_idle;
    moment.m_own_psp = OWN_PSP;
    moment.m_interrupted_segment = CHILD_CODE;
    if (!dos_termination_due(moment, &running_child))
        return;
    g_terminate_waiting = false;
    g_terminate_now = true;
}

void on_idle()
{
    platform::interrupt_call(g_idle_before);
    try_terminate(true);
}

void record_termination(fake::ChildSeen& seen)
{
    seen.m_terminated = true;
    seen.m_terminated_in_dos = g_in_dos != 0;
    seen.m_return_code = g_terminate_code;
}

// Raises the child's ticks until it ends by itself or is terminated; DOS's idle call is hooked
// meanwhile, as the DOS layer hooks it.
void run_child(const fake::ChildScript& script, fake::ChildSeen& seen)
{
    g_child_running = true;
    g_terminate_now = false;
    g_terminate_waiting = false;
    g_break_now = false;
    g_idle_before = platform::interrupt_vector_get(IDLE_INTERRUPT);
    platform::interrupt_vector_set(IDLE_INTERRUPT, platform::interrupt_handler_address(&on_idle));
    for (uint32_t tick = 1; !script.m_ends_by_itself || tick <= script.m_ticks; ++tick) {
        if (tick > script.m_ticks + NEVER_ENDING_LIMIT) {
            ADD_FAILURE() << "the child was never terminated";
            break;
        }
        g_in_dos = script.m_in_dos && script.m_in_dos(tick) ? 1 : 0;
        if (script.m_before_tick)
            script.m_before_tick(tick);
        if (g_terminate_now) {
            record_termination(seen);
            break;
        }
        fake::raise_ticks(1);
        seen.m_ticks = tick;
        if (g_terminate_waiting)
            try_terminate(false);
        if (g_terminate_now) {
            record_termination(seen);
            break;
        }
        if (g_break_now) {
            seen.m_broken = true;
            break;
        }
    }
    if (!seen.m_terminated && !seen.m_broken)
        seen.m_return_code = script.m_return_code;
    g_in_dos = 0;
    g_child_running = false;
    g_terminate_waiting = false;
    platform::interrupt_vector_set(IDLE_INTERRUPT, g_idle_before);
}

}  // namespace

bool fake_child_break()
{
    if (!g_child_running)
        return false;
    g_break_now = true;
    return true;
}

void fake_program_reset()
{
    g_scripts.clear();
    g_children.clear();
    g_last_end = {};
    g_child_running = false;
    g_terminate_now = false;
    g_terminate_pending = false;
    g_terminate_requests = 0;
    g_last_terminate_code = 0;
    g_in_dos = 0;
    g_leftovers_ends = 0;
}

namespace fake {

void child_script(ChildScript script) { g_scripts.push_back(std::move(script)); }
std::vector<ChildSeen> children() { return g_children; }
uint32_t terminate_requests() { return g_terminate_requests; }
uint8_t last_terminate_code() { return g_last_terminate_code; }
uint8_t in_dos_flag() { return g_in_dos; }
uint32_t leftovers_end_count() { return g_leftovers_ends; }

}  // namespace fake

namespace {

// One run, as DOS makes it: the end goes to g_last_end.
uint16_t execute(const char* path, const char* tail, uint8_t tail_length)
{
    using platform::ProgramEndKind;
    g_last_end = {};
    if (g_terminate_pending) {
        g_terminate_pending = false;
        g_last_end.m_kind = ProgramEndKind::terminated;
        return 0;
    }
    std::string program = std::string(path).substr(0, PATH_LIMIT);
    if (uint16_t code = fake_program_file_check(program))
        return start_failed(code);
    fake::ChildScript script;
    if (!g_scripts.empty()) {
        script = std::move(g_scripts.front());
        g_scripts.pop_front();
    }
    if (script.m_start_error != 0)
        return start_failed(script.m_start_error);

    fake::ChildSeen seen;
    seen.m_path = program;
    seen.m_tail = std::string(tail, tail_length).substr(0, TAIL_LIMIT);
    seen.m_arguments = fake_split_arguments(seen.m_tail);
    run_child(script, seen);
    g_children.push_back(seen);
    if (seen.m_broken) {
        // DOS ends it through the Ctrl-Break interrupt; no other signal exists here.
        g_last_end.m_kind = ProgramEndKind::signalled;
        g_last_end.m_signal = 0x23;
    } else {
        g_last_end.m_kind = seen.m_terminated ? ProgramEndKind::terminated : ProgramEndKind::exited;
        g_last_end.m_exit_code = seen.m_return_code;
    }
    return 0;
}

}  // namespace

namespace platform {

// Nothing is limited, nobody switched to and nothing boxed on DOS: the request's path and tail.
ProgramEnd program_run(const ProgramRequest& request)
{
    execute(request.m_path, request.m_tail, request.m_tail_length);
    return g_last_end;
}

void program_terminate(uint8_t return_code)
{
    ++g_terminate_requests;
    g_last_terminate_code = return_code;
    if (g_child_running) {
        g_terminate_waiting = true;
        g_terminate_code = return_code;
    } else {
        g_terminate_pending = true;
    }
}

// DOS has no users.
uint16_t program_user_find(const char*, ProgramUser& found)
{
    found = {};
    return 0;
}

void program_end_leftovers(ProgramEnd&) { ++g_leftovers_ends; }

// DOS has no signals.
const char* signal_words(uint8_t) { return ""; }

uint8_t output_limit_signal() { return 0; }

}  // namespace platform
