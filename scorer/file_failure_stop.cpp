// The scorer's stop for a file that failed while a test was judged.
#include "scorer/file_failure_stop.h"

#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "scorer/scorer_state.h"

namespace {

// where is the address the stop is reported at. The two functions below pass their own return
// address, so the stop points at the code that called them, not at this helper.
[[noreturn]] void stop_at(
    const ScorerState& run, uint16_t code, const TextFile* file, StringView action, const void* where)
{
    DiagnosticLine& line = stop_cause();
    line.add("cannot ").add(action);
    // Without a file the line is just "cannot read: " and the code's words.
    if (file != nullptr) {
        line.add(" ");
        // Compared by address, so a file that is neither of the run's two gets its name alone.
        if (file == &run.m_output_file)
            line.add("the output file ");
        else if (file == &run.m_scoreboard_and_answer_file)
            line.add("the answer file ");
        add_file_name(line, StringView::of_terminated(file->m_name));
    }
    line.add(": ").add_code(code);
    run_time_stop(code, where);
}

}  // namespace

[[gnu::noinline]] void file_failure_stop(const ScorerState& run, uint16_t code, const TextFile* file, StringView action)
{
    stop_at(run, code, file, action, __builtin_return_address(0));
}

// Inlined, it would report its caller's return address, one level too far out.
[[gnu::noinline]] void file_failure_check(const ScorerState& run, StringView action)
{
    // Asked while the error is still pending, since the next line takes it.
    const TextFile* file = io_error_file();
    if (uint16_t code = io_error_take())
        stop_at(run, code, file, action, __builtin_return_address(0));
}
