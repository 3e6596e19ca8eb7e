// The package's validator laid out in a working folder of its own and run by the runner.
#include "judge/job_helpers/boxed_validator.h"

#include "judge/job_helpers/child_run.h"
#include "judge/job_helpers/report_file.h"
#include "judge/job_helpers/test_files.h"
#include "judge/job_helpers/work_folder.h"
#include "reports/report_keys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace job_helpers {
namespace {

    // A folder of the working folder: the programs' user may write in it, nobody else.
    bool make_folder(const std::string& path, const std::optional<gid_t>& group, std::string& why)
    {
        if (mkdir(path.c_str(), 0700) != 0
            || (group && (chown(path.c_str(), 0, *group) != 0 || chmod(path.c_str(), 0770) != 0))) {
            why = "cannot make the validator's folder " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // A copy of the validator's build that the programs' user may read and run: folders 0755,
    // files 0755 where they could be run, else 0644; links are not followed.
    bool copy_build(const std::string& from, const std::string& to, std::string& why)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (!error && chmod(to.c_str(), 0755) != 0)
            error = std::error_code(errno, std::generic_category());
        for (auto entry = fs::recursive_directory_iterator(to, error);
             !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            struct stat status {};
            if (lstat(entry->path().c_str(), &status) != 0 || S_ISLNK(status.st_mode))
                continue;
            const mode_t mode = S_ISDIR(status.st_mode) || (status.st_mode & S_IXUSR) != 0 ? 0755 : 0644;
            if (chmod(entry->path().c_str(), mode) != 0) {
                error = std::error_code(errno, std::generic_category());
                break;
            }
        }
        if (error) {
            why = "cannot copy the validator " + from + " into " + to + ": " + error.message();
            return false;
        }
        return true;
    }

    long seconds_up(long ms) { return (ms + 999) / 1000; }

}  // namespace

bool call_boxed_validator(const ValidatorRequest& request, const ValidatorBox& box, const std::string& output,
    ValidatorEnd& end, std::string& why)
{
    const std::string copy = box.folder + "/" + work_folder::VALIDATOR_BUILD;
    if (!remove_path(box.folder, why) || !remove_path(request.folder, why) || !make_folder(box.folder, box.group, why)
        || !make_folder(box.folder + "/feedback", box.group, why))
        return false;
    if (mkdir(request.folder.c_str(), 0700) != 0) {
        why = "cannot make the folder " + request.folder + ": " + std::strerror(errno);
        return false;
    }
    if (!box.built.empty() && !copy_build(box.built, copy, why))
        return false;
    if (!lay_out_input(request.input, box.folder + "/input", why)
        || !lay_out_input(request.answer, box.folder + "/answer", why))
        return false;

    ChildRun run;
    run.words = {box.runner, std::to_string(seconds_up(request.limits.wall_ms))};
    for (const std::string& word : request.program)
        run.words.push_back(!box.built.empty() && word.compare(0, box.built.size() + 1, box.built + "/") == 0
                ? "./" + std::string(work_folder::VALIDATOR_BUILD) + word.substr(box.built.size())
                : word);
    // Named from the working folder: the programs' user may pass through no folder above it.
    run.words.insert(run.words.end(), {"input", "answer", "feedback/"});
    run.words.insert(run.words.end(), request.flags.begin(), request.flags.end());
    ValidatorRequest boxed = request;
    boxed.folder = box.folder;
    run.variables = box.variables;
    run.variables.insert(run.variables.end(),
        {{"HOURVANE_REPORT", box.report}, {"HOURVANE_REPORT_AS_WRITTEN", "1"},
            {"HOURVANE_CPU_MS", std::to_string(request.limits.cpu_seconds * 1000L)},
            {"HOURVANE_WALL_MS", std::to_string(request.limits.wall_ms)},
            {"HOURVANE_MEMORY", request.limits.memory_kib > 0 ? std::to_string(request.limits.memory_kib) : ""},
            {"HOURVANE_OUTPUT", std::to_string(request.limits.output_kib)}, {"PATH", "/usr/local/bin:/usr/bin:/bin"},
            {"LANG", "C.UTF-8"}, {"HOME", "/tmp"}, {"TMPDIR", "/tmp"}});
    run.named_environment = true;
    run.folder = box.folder;
    run.input = output;
    run.error_file = request.folder + "/words";
    run.new_session = true;
    run.ignore_interrupts = true;
    if (!remove_path(box.report, why))
        return false;
    const int status = run_child(run, true, why);
    if (status < 0)
        return false;
    if (status != 0) {
        why = "the runner ended with status " + std::to_string(status);
        return false;
    }
    const std::string report = report_text(box.report);
    const std::string ended = value_in_report(report, report_keys::STATUS);
    int validator_status = 0;
    if (ended == "RE" || ended == "OK")
        validator_status = std::atoi(value_in_report(report, report_keys::EXIT_CODE).c_str());
    else if (ended == "SG")
        validator_status = 128 + std::atoi(value_in_report(report, report_keys::EXIT_SIGNAL).c_str());
    else if (ended.empty()) {
        why = "the runner wrote no report of the validator's run";
        return false;
    } else if (ended != "TO") {
        // It could not be started in the box: a failure of that test's validator alone.
        end = ValidatorEnd{};
        end.why = "could not be started: " + value_in_report(report, report_keys::MESSAGE);
        return true;
    }
    end = validator_end(boxed, validator_status, ended == "TO");
    if (value_in_report(report, report_keys::OOM_KILLED) == "1") {
        end.kind = ValidatorEnd::Kind::Failed;
        end.why = "ran past its memory limit of " + std::to_string(request.limits.memory_kib) + " KiB";
    }
    return true;
}

}  // namespace job_helpers
