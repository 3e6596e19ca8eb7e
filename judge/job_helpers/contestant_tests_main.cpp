// hourvane-judge-tests [OPTION...] --tasks FILE CONTEST WORK NAME: judges one contestant's tests
// from the run folder it is started in (see contestant_tests.h).
//   --tasks FILE                   the job tasks file (job_tasks.h)
//   --runner PATH, --scorer PATH   the runner and the scorer (default: Hourvane, scorer on PATH)
//   --checkers FOLDER              where the toolkit's checkers are
//   --user USER                    the user the programs run as (HOURVANE_USER)
//   --box HIDE                     every run in a full box, hiding the folders HIDE (colon-separated)
//   --other-runs ROOTS             in the box, ROOTS (every job's run folder) hidden as well
//   --new-session                  every run in a session of its own
//   --pin SLOT                     pinned to a core, the job slot SLOT's first (run_folder.h)
//   --run-folder RUN_ROOT PROGRAMS the run folder laid out in RUN_ROOT with PROGRAMS, entered,
//                                  and removed at the end (else: the current folder)
//   --group GROUP                  the run user's group id, who is given the run folder
// Exit 0 when every test was judged, 2 when one could not be (the reason
// in WORK/not-judged), 1 when even that could not be kept or the words are wrong, 143 when
// SIGINT, SIGTERM or SIGHUP ended it.
#include "judge/job_helpers/contestant_tests.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: hourvane-judge-tests [--runner PATH] [--scorer PATH] [--checkers FOLDER] [--user USER] "
        "[--box HIDE] [--other-runs ROOTS] [--new-session] [--pin SLOT] [--run-folder RUN_ROOT PROGRAMS] "
        "[--group GROUP] --tasks FILE CONTEST WORK NAME\n");
    return job_helpers::REASON_NOT_KEPT;
}

bool slot_number(const std::string& word, int& slot)
{
    if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    slot = std::atoi(word.c_str());
    return true;
}

bool group_id(const std::string& word, std::optional<gid_t>& group)
{
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long value = std::strtoull(word.c_str(), nullptr, 10);
    if (value > 4294967294ULL)
        return false;
    group = static_cast<gid_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    job_helpers::JobSettings job;
    std::string tasks_file;
    std::size_t at = 0;
    auto value = [&](std::string& into) {
        if (at + 1 >= words.size())
            return false;
        into = words[++at];
        return true;
    };
    for (; at < words.size() && words[at].rfind("--", 0) == 0; ++at) {
        const std::string& option = words[at];
        bool known = true;
        if (option == "--runner")
            known = value(job.runner);
        else if (option == "--scorer")
            known = value(job.scorer);
        else if (option == "--checkers")
            known = value(job.checkers);
        else if (option == "--tasks")
            known = value(tasks_file);
        else if (option == "--user")
            known = value(job.run_user);
        else if (option == "--box")
            known = (job.box = true) && value(job.hide);
        else if (option == "--other-runs")
            known = value(job.other_runs);
        else if (option == "--new-session")
            job.new_session = true;
        else if (option == "--pin") {
            std::string slot;
            known = value(slot) && slot_number(slot, job.pin_slot);
        } else if (option == "--run-folder")
            known = value(job.run_folder_root) && value(job.programs);
        else if (option == "--group") {
            std::string group;
            known = value(group) && group_id(group, job.run_group);
        } else
            known = false;
        if (!known)
            return usage();
    }
    if (words.size() != at + 3 || tasks_file.empty())
        return usage();
    job.contest = words[at];
    job.work = words[at + 1];
    job.name = words[at + 2];
    job_helpers::JobTasks tasks;
    std::string why;
    if (!job_helpers::read_job_tasks(tasks_file, tasks, why)) {
        std::fprintf(stderr, "hourvane-judge: %s, %s\n", job.name.c_str(), why.c_str());
        return job_helpers::REASON_NOT_KEPT;
    }
    for (const auto& [key, value] : tasks.settings) {
        if (key == "scoring")
            job.test_by_test = value == "tests";
        else if (key == "validators")
            job.validators = value;
    }
    if (!job_helpers::languages_from(tasks.settings, job.languages, why)) {
        std::fprintf(stderr, "hourvane-judge: %s, %s\n", job.name.c_str(), why.c_str());
        return job_helpers::REASON_NOT_KEPT;
    }
    return job_helpers::judge_tests(job, tasks.tasks);
}
