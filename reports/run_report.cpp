// The run report, one "key:value" line per fact.
//
// Portable code: no operating-system calls here.
#include "reports/run_report.h"

#include "common/file_anew.h"

#include "common/environment.h"
#include "common/run_time_stop.h"
#include "common/stop_cause.h"
#include "platform/program.h"
#include "reports/report_file.h"
#include "reports/report_keys.h"

namespace {

using platform::ProgramEnd;
using platform::ProgramEndKind;

// The run's verdict, in the letters other judging tools write.
StringView status_of(const ProgramEnd& end, const RunFacts& facts)
{
    if (end.m_kind == ProgramEndKind::not_started)
        return "XX";
    if (facts.m_limit_reached || end.m_kind == ProgramEndKind::terminated)
        return "TO";
    if (end.m_kind == ProgramEndKind::exited)
        return end.m_exit_code == 0 ? "OK" : "RE";
    return "SG";
}

// A limit on each process's memory cannot be told apart from other failures from outside (a
// failed allocation ends a program in its own way), so a failure under it says that it was in
// force. A box's limit is known to have ended a run when it did (Memory limit exceeded), so
// any other failure in a box names none.
void add_memory_limit(DiagnosticLine& message, const ProgramEnd& end, const RunFacts& facts)
{
    if (facts.m_limits.m_memory_kib == 0 || end.m_memory_limit == platform::MemoryLimitKind::box)
        return;
    message.add(" (memory limit of ").add_number(static_cast<int32_t>(facts.m_limits.m_memory_kib));
    message.add(" KiB in force)");
}

void write_message(const ProgramEnd& end, const RunFacts& facts, StringView status)
{
    DiagnosticLine message;
    if (status == StringView("XX")) {
        add_start_failure(message, facts.m_child_path, end.m_start_error);
    } else if (status == StringView("TO")) {
        message.add("Time limit exceeded");
    } else if (status == StringView("RE")) {
        message.add("Exited with error status ").add_number(end.m_exit_code);
        add_memory_limit(message, end, facts);
    } else if (status == StringView("SG")) {
        if (end.m_memory_exceeded) {
            message.add("Memory limit exceeded");
        } else if (facts.m_limits.m_output_kib != 0 && end.m_signal == platform::output_limit_signal()) {
            message.add("Output limit exceeded");
        } else {
            message.add("Caught fatal signal ").add_number(end.m_signal);
            StringView words = StringView::of_terminated(platform::signal_words(end.m_signal));
            if (words.m_length != 0)
                message.add(" (").add(words).add(")");
            add_memory_limit(message, end, facts);
        }
    } else {
        return;
    }
    report_add_escaped(report_keys::MESSAGE, StringView(message.m_bytes, message.m_length));
}

}  // namespace

DiagnosticLine& add_start_failure(DiagnosticLine& line, StringView child_path, uint16_t code)
{
    return line.add("cannot start ").add(child_path).add(": ").add_code(code);
}

void run_report_write(const ProgramEnd& end, const RunFacts& facts)
{
    String name = environment_value("HOURVANE_REPORT");
    report_start(name.view(), report_name_lookup("HOURVANE_REPORT_AS_WRITTEN"));
    if (!report_wanted())
        return;
    // A judge that puts the whole work folder on the disk once asks for no flush per run.
    text_anew_durable(environment_value("HOURVANE_NO_SYNC").length() == 0);
    StringView status = status_of(end, facts);
    report_open();
    report_add(report_keys::STATUS, status);
    if (status == StringView("OK") || status == StringView("RE"))
        report_add_number(report_keys::EXIT_CODE, end.m_exit_code);
    if (status == StringView("SG"))
        report_add_number(report_keys::EXIT_SIGNAL, end.m_signal);
    if (end.m_kind == ProgramEndKind::terminated)
        report_add_number(report_keys::KILLED, 1);
    report_add_number(report_keys::TICKS, facts.m_elapsed_ticks);
    if (status != StringView("XX")) {
        report_add_seconds(report_keys::TIME, end.m_cpu_ms);
        report_add_seconds(report_keys::TIME_WALL, end.m_wall_ms);
        report_add_number(report_keys::MAX_RSS, static_cast<int32_t>(end.m_peak_kib));
        // The box's peak, where the platform held the run in one and counted it.
        if (end.m_box_peak_kib != 0)
            report_add_number(report_keys::MAX_MEMORY, static_cast<int32_t>(end.m_box_peak_kib));
        if (end.m_memory_limit == platform::MemoryLimitKind::box)
            report_add(report_keys::MEMORY_LIMIT, "box");
        if (end.m_memory_limit == platform::MemoryLimitKind::process)
            report_add(report_keys::MEMORY_LIMIT, "process");
        if (end.m_memory_exceeded)
            report_add_number(report_keys::OOM_KILLED, 1);
    }
    write_message(end, facts, status);
    if (uint16_t code = report_finish()) {
        add_file_name(stop_cause().add("cannot write the report "), name.view()).add(": ").add_code(code);
        stop_here(code);
    }
}
