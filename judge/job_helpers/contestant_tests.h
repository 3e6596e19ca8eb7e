// The tests of one contestant, judged in order by the job's helper: per test only the runner
// and the scorer (and a checker, where the task has one) are started; every file between them
// is laid out, kept or removed here, never through a link a program planted.
#pragma once

#include "judge/job_helpers/job_tasks.h"
#include "judge/job_helpers/languages.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace job_helpers {

/// What every run of the job shares.
struct JobSettings {
    /// The folder of answers/ and inputs/.
    std::string contest;
    /// The work folder: TEMP, Hourvane.Txt, reports/, outputs/, not-judged, and progress (the
    /// count of tests judged so far).
    std::string work;
    /// The contestant, for the words only.
    std::string name;
    std::string runner = "Hourvane";
    std::string scorer = "scorer";
    /// The folder of the toolkit's checkers.
    std::string checkers;
    /// The folder of the contest's packages' built validators (the job key "validators", which
    /// may start with {contest}); empty: none.
    std::string validators;
    /// The user the programs run as (HOURVANE_USER); empty for the judge's own.
    std::string run_user;
    /// The runs' HOURVANE_HIDE (colon-separated) and HOURVANE_REQUIRE_BOX; no box: neither.
    bool box = false;
    std::string hide;
    /// In a box of the judge's own user, the other jobs' run folders are hidden too: OTHER_RUNS,
    /// the folder that holds every job's (this job's among them), is hidden as a whole, and
    /// the box puts this job's working folder back inside it.
    std::string other_runs;
    /// Each run in a session of its own (the job has a controlling terminal).
    bool new_session = false;
    /// The job slot whose core this job's programs are pinned to (run_folder.h); 0: not
    /// pinned here.
    int pin_slot = 0;
    /// The core the job's programs run on (the runner's HOURVANE_CORE), taken for pin_slot;
    /// -1: any.
    int core = -1;
    /// The box's pieces that the job made once for all its runs (slot_pieces.h): a network
    /// namespace's descriptor (-1: none) and the group's name (empty: none).
    int slot_network = -1;
    std::string slot_group;
    /// Where the run folder is laid out (RUN_FOLDER_ROOT/run, with a copy of PROGRAMS) and,
    /// when the tests are judged, removed again; empty: the current folder is the run folder.
    std::string run_folder_root;
    std::string programs;
    /// The group of the user the programs run as, who is given the run folder; none: the
    /// judge's own user.
    std::optional<gid_t> run_group;
    /// Each test scored on a scoreboard of its own, WORK/board/TEMP, under a stand-in task
    /// name the scorer takes (any task name, any number of tests and marks); else every test
    /// on WORK/TEMP, whose three lines the task names choose.
    bool test_by_test = false;
    /// The languages of the sources compiled where a task has no program (languages.h); none:
    /// no source is.
    std::vector<Language> languages;
};

/// The exit statuses of judge_tests.
constexpr int ALL_JUDGED = 0;
constexpr int NOT_JUDGED = 2;         // the reason is in WORK/not-judged
constexpr int REASON_NOT_KEPT = 1;    // the reason could not be kept, said on standard error
constexpr int ENDED_BY_SIGNAL = 143;  // a stop signal came; the run it waited for was ended

/// Judges every test of TASKS in order from the run folder into the work folder; stops at the
/// first test that cannot be judged, saying why in WORK/not-judged. Pins itself to a core and
/// lays out the run folder first, where JOB asks for it, and removes that folder at the end.
/// A task without its program gets the one program_for_task picks from JOB's programs.
int judge_tests(const JobSettings& job, const std::vector<TaskToJudge>& tasks);

}  // namespace job_helpers
