// The job tasks file that hourvane-judge writes once per run and every job reads: the contest's
// tasks by name, each key on a line of its own (hourvane_judge/job_tasks.py writes it).
//
// A line is KEY, one space and the VALUE to the line's end as it stands (a line without a
// space: the key, with an empty value). Blank lines and lines that start with # are skipped.
// "task NAME" starts a task's block; the lines before the first task are the job's own. A key
// the reader does not know is kept in the settings and used by nobody; a key may repeat.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace job_helpers {

/// One KEY VALUE line of the file, as it stands.
using TaskSetting = std::pair<std::string, std::string>;

/// One task as the job judges it: its settings and the program to run for it.
struct TaskToJudge {
    std::string name;
    /// The runner's time limit word.
    std::string seconds;
    std::string mark;
    int tests = 0;
    /// The runs' memory limit in KiB; empty where the task names none.
    std::string memory;
    /// exact, lines, tokens, float:EPS or program:PATH (PATH in the contest folder).
    std::string checker = "exact";
    /// The program, as the runner is given it from the run folder (./program/NAME); empty: the
    /// job picks it from the contestant's programs (program_for_task).
    std::string program;
    /// Every line of the task's block, its task line first, in the file's order.
    std::vector<TaskSetting> settings;
    /// The answer is the program's standard output ("answer stdout"), not the TASK.res it
    /// leaves.
    bool answer_on_stdout = false;
    /// A limit on CPU time and the wall limit above it in milliseconds ("cpu-ms", "wall-ms"),
    /// for the runner's HOURVANE_CPU_MS and HOURVANE_WALL_MS; empty: the whole seconds alone.
    std::string cpu_ms = "";
    std::string wall_ms = "";
};

/// The whole file: the job's own lines and the tasks in order.
struct JobTasks {
    std::vector<TaskSetting> settings;
    std::vector<TaskToJudge> tasks;
};

/// Reads the file at PATH into TASKS. False with WHY (naming the line) when it cannot be read,
/// a task lacks seconds, mark or tests, or a value is not of its kind.
bool read_job_tasks(const std::string& path, JobTasks& tasks, std::string& why);

/// As read_job_tasks, from the file's TEXT.
bool parse_job_tasks(const std::string& text, JobTasks& tasks, std::string& why);

/// The program of TASK among the contestant's PROGRAMS, as the runner is given it from the run
/// folder: ./program/TASK when PROGRAMS holds a file of that name, else the first TASK.* (in
/// byte order) that is an executable file starting with #!, else ./program/TASK, which the
/// runner reports it cannot start.
std::string program_for_task(const std::string& programs, const std::string& task);

}  // namespace job_helpers
