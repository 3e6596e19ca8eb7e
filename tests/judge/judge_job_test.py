"""The contestant's job (judge_contestant.sh) with a stand-in for its helper: what it hands the
helper, its last line, and the line it keeps when it cannot judge, naming the task and test
where the judging stopped, whatever depth of the job it comes from, and nothing after it."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
JOB = os.path.join(HERE, "..", "..", "judge", "judge_contestant.sh")
WORK_FOLDER = os.path.join(HERE, "..", "..", "judge", "work-folder")

TASKS = ("# hourvane-judge job tasks\n"
         "task easy\nseconds 1\nmark 1\ntests 3\n"
         "task hard one\nseconds 2\nmark 2\ntests 2\nchecker tokens\n")

# The helper's stand-in: its words in a log, then the scoreboard ($HELPER_BOARD, else TEMP),
# then the status $HELPER_STATUS asks.
HELPER = r"""#!/bin/sh
for word in "$@"; do printf '%s\n' "$word"; done > "$HELPER_LOG"
for work in "$@"; do :; done
shift $(($# - 2))
printf '1 2 3\r\n' > "$1/${HELPER_BOARD:-TEMP}"
exit "${HELPER_STATUS:-0}"
"""


class Job(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.libexec = os.path.join(self.folder, "libexec")
        os.mkdir(self.libexec)
        self.helper = os.path.join(self.libexec, "hourvane-judge-tests")
        with open(self.helper, "w") as helper:
            helper.write(HELPER)
        os.chmod(self.helper, 0o755)
        self.contest = os.path.join(self.folder, "contest")
        for name in ("answers", "inputs", "contestants/ann"):
            os.makedirs(os.path.join(self.contest, name))
        self.tasks = os.path.join(self.folder, "job-tasks")
        with open(self.tasks, "w") as tasks:
            tasks.write(TASKS)
        self.runs = os.path.join(self.folder, "runs")
        os.mkdir(self.runs)
        self.work = os.path.join(self.folder, "stage", "work", "0")
        self.log = os.path.join(self.folder, "helper.log")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_job(self, programs=None, job=JOB, **variables):
        environment = dict(os.environ, HOURVANE_JUDGE_LIBEXEC=self.libexec,
                           HOURVANE_JUDGE_RUNS=self.runs, HOURVANE_JUDGE_AS_JUDGE="1",
                           HOURVANE="Hourvane", SCORER="scorer", HELPER_LOG=self.log)
        environment.pop("HOURVANE_JUDGE_RUN_ROOTS", None)
        for variable, value in variables.items():
            if value is None:
                environment.pop(variable, None)
            else:
                environment[variable] = value
        return subprocess.run(
            ["sh", job, self.contest, programs or os.path.join(self.contest, "contestants", "ann"),
             self.work, "ann", "1", self.tasks],
            env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def not_judged(self):
        with open(os.path.join(self.work, "not-judged")) as reason:
            return reason.read()

    def test_the_helper_gets_the_tasks_file_and_the_job_says_its_totals(self):
        job = self.run_job()
        self.assertEqual((job.returncode, job.stderr), (0, ""))
        self.assertEqual(job.stdout, "hourvane-judge: ann judged: 6 points (1 2 3), 5 tests\n")
        with open(self.log) as log:
            words = log.read().splitlines()
        self.assertEqual(words[words.index("--tasks") + 1], self.tasks)
        self.assertEqual(words[-3:], [self.contest, self.work, "ann"])
        self.assertFalse(os.path.exists(os.path.join(self.work, "not-judged")))
        # The run folder made for the job goes with it.
        self.assertEqual(os.listdir(self.runs), [])

    def test_the_box_hides_what_was_sent_with_the_contest(self):
        # As on another machine: the packages' data and validators sent beside the answers.
        for name in ("problems/sum/data", "validators/sum"):
            os.makedirs(os.path.join(self.contest, name))
        job = self.run_job(HOURVANE_JUDGE_AS_JUDGE=None, HOURVANE_JUDGE_HIDE=None,
                           HOURVANE_JUDGE_LOCKS=os.path.join(self.folder, "locks"),
                           HOURVANE_JUDGE_IDS="2100999500-2100999510")
        self.assertEqual(job.returncode, 0, job.stderr)
        with open(self.log) as log:
            words = log.read().splitlines()
        hidden = words[words.index("--box") + 1].split(":")
        for name in ("answers", "inputs", "problems", "validators"):
            self.assertIn(os.path.join(self.contest, name), hidden)

    def test_a_job_that_cannot_judge_keeps_one_line_naming_where_it_stopped(self):
        colon = os.path.join(self.folder, "a:b", "ann")
        os.makedirs(colon)
        empty = os.path.join(self.folder, "empty")
        os.mkdir(empty)
        cases = [
            ({"programs": colon}, "task easy, test 1: cannot hide " + os.path.dirname(colon)
             + " from the programs: its name holds a colon\n"),
            ({"HOURVANE_JUDGE_LIBEXEC": empty, "HOURVANE": "/nowhere/runner/Hourvane"},
             f"task easy, test 1: no hourvane-judge-tests in {empty} /nowhere/judge/libexec "
             "(HOURVANE_JUDGE_LIBEXEC names its folder)\n"),
            # Where the helper stopped only the helper knows.
            ({"HELPER_STATUS": "5"}, "hourvane-judge-tests ended with status 5\n"),
        ]
        if os.geteuid() == 0:
            # A fault found in a part of the job run for its output stops the job there: no
            # second line, from the job's next step, replaces it.
            cases.append(({"HOURVANE_JUDGE_AS_JUDGE": None, "HOURVANE_JUDGE_IDS": "bad",
                           "HOURVANE_JUDGE_LOCKS": os.path.join(self.folder, "locks")},
                          "task easy, test 1: HOURVANE_JUDGE_IDS is not FIRST-LAST: bad\n"))
        for variables, reason in cases:
            with self.subTest(variables=variables):
                if os.path.exists(self.log):
                    os.remove(self.log)
                job = self.run_job(**variables)
                self.assertEqual((job.returncode, job.stdout, job.stderr), (0, "", ""))
                self.assertEqual(self.not_judged(), reason)
                self.assertEqual(os.path.exists(self.log), "HELPER_STATUS" in variables)
                self.assertEqual(os.listdir(self.runs), [])

    def test_the_job_lays_out_the_work_folder_as_its_description_names_it(self):
        # The job beside a description whose names are not the usual ones.
        judge = os.path.join(self.folder, "judge")
        os.mkdir(judge)
        job = shutil.copy(JOB, judge)
        renamed = {"reports": "reps", "outputs": "outs", "not-judged": "why-not", "scoreboard": "BOARD.TXT"}
        with open(WORK_FOLDER) as usual, open(os.path.join(judge, "work-folder"), "w") as description:
            for line in usual:
                key = line.split(" ")[0]
                description.write(f"{key} {renamed[key]}\n" if key in renamed else line)
        judged = self.run_job(job=job, HELPER_BOARD="BOARD.TXT")
        self.assertEqual((judged.returncode, judged.stderr), (0, ""))
        self.assertEqual(judged.stdout, "hourvane-judge: ann judged: 6 points (1 2 3), 5 tests\n")
        self.assertEqual(sorted(os.listdir(self.work)), ["BOARD.TXT", "outs", "reps"])
        stopped = self.run_job(job=job, HELPER_BOARD="BOARD.TXT", HELPER_STATUS="5")
        self.assertEqual((stopped.returncode, stopped.stderr), (0, ""))
        self.assertEqual(sorted(os.listdir(self.work)), ["BOARD.TXT", "outs", "reps", "why-not"])
        with open(os.path.join(self.work, "why-not")) as reason:
            self.assertEqual(reason.read(), "hourvane-judge-tests ended with status 5\n")
        # Without its description the job makes nothing, and says so in one line.
        os.remove(os.path.join(judge, "work-folder"))
        shutil.rmtree(self.work)
        lost = self.run_job(job=job)
        self.assertEqual((lost.returncode, lost.stdout), (1, ""))
        self.assertEqual(lost.stderr, "hourvane-judge: ann, cannot read the work folder's names in "
                         f"{judge}/work-folder\n")
        self.assertFalse(os.path.exists(self.work))

    def test_a_reason_that_cannot_be_kept_is_said_on_standard_error(self):
        # The work folder's parent is a file: no folder to keep the reason in.
        os.makedirs(os.path.dirname(os.path.dirname(self.work)))
        with open(os.path.dirname(self.work), "w"):
            pass
        job = self.run_job()
        self.assertEqual(job.returncode, 1)
        self.assertEqual(job.stderr.splitlines()[-1],
                         f"hourvane-judge: ann, cannot make the work folder {self.work}")


if __name__ == "__main__":
    unittest.main()
