// The job tasks file read into the tasks a job judges, and the program picked for each.
#include "judge/job_helpers/job_tasks.h"

#include "judge/job_helpers/report_file.h"
#include "judge/job_helpers/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace job_helpers {
namespace {

    bool whole_number(const std::string& word, int& number)
    {
        if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string::npos)
            return false;
        number = std::atoi(word.c_str());
        return true;
    }

    // Sets the field of TASK that KEY names; false when VALUE is not of the key's kind. A key
    // without a field is only kept in the settings.
    bool set_known(TaskToJudge& task, const std::string& key, const std::string& value)
    {
        if (key == "seconds")
            task.seconds = value;
        else if (key == "mark")
            task.mark = value;
        else if (key == "tests")
            return whole_number(value, task.tests);
        else if (key == "memory")
            task.memory = value;
        else if (key == "checker")
            task.checker = value;
        else if (key == "answer")
            task.answer_on_stdout = value == "stdout";
        else if (key == "cpu-ms" || key == "wall-ms") {
            int milliseconds = 0;
            (key == "cpu-ms" ? task.cpu_ms : task.wall_ms) = value;
            return whole_number(value, milliseconds) && milliseconds > 0;
        }
        return true;
    }

    bool has(const TaskToJudge& task, const char* key)
    {
        return std::any_of(task.settings.begin(), task.settings.end(),
            [key](const TaskSetting& setting) { return setting.first == key; });
    }

    // Why TASK cannot be judged as it stands, or nothing.
    std::string missing_of(const TaskToJudge& task)
    {
        for (const char* key : {"seconds", "mark", "tests"}) {
            if (!has(task, key))
                return "the task " + task.name + " has no " + key;
        }
        return {};
    }

    bool starts_a_script(const std::string& path)
    {
        int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (file < 0)
            return false;
        char first[2] = {};
        bool script = read(file, first, 2) == 2 && first[0] == '#' && first[1] == '!';
        close(file);
        return script;
    }

    bool executable_file(const std::string& path)
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
            && faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
    }

}  // namespace

bool parse_job_tasks(const std::string& text, JobTasks& tasks, std::string& why)
{
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "task") {
            if (!tasks.tasks.empty()) {
                if (std::string missing = missing_of(tasks.tasks.back()); !missing.empty()) {
                    why = missing;
                    return false;
                }
            }
            tasks.tasks.push_back({});
            tasks.tasks.back().name = value;
        }
        if (tasks.tasks.empty()) {
            tasks.settings.emplace_back(key, value);
            continue;
        }
        TaskToJudge& task = tasks.tasks.back();
        task.settings.emplace_back(key, value);
        if (!set_known(task, key, value)) {
            why = "line " + std::to_string(number) + ": " + key + " " + value + " is not a whole number";
            return false;
        }
    }
    if (!tasks.tasks.empty()) {
        if (std::string missing = missing_of(tasks.tasks.back()); !missing.empty()) {
            why = missing;
            return false;
        }
    }
    return true;
}

bool read_job_tasks(const std::string& path, JobTasks& tasks, std::string& why)
{
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        why = "cannot read the tasks file " + path;
        return false;
    }
    const std::string text = read_all(file);
    close(file);
    if (!parse_job_tasks(text, tasks, why)) {
        why = "the tasks file " + path + ": " + why;
        return false;
    }
    return true;
}

std::string program_for_task(const std::string& programs, const std::string& task)
{
    const std::string own = "./program/" + task;
    struct stat status {};
    if (stat((programs + "/" + task).c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return own;
    std::vector<std::string> names;
    (void)names_in(programs, names);
    std::sort(names.begin(), names.end());
    const std::string prefix = task + ".";
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = programs + "/" + name;
        if (executable_file(path) && starts_a_script(path))
            return "./program/" + name;
    }
    return own;
}

}  // namespace job_helpers
