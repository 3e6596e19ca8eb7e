"""hourvane-judge against hostile contestants, in the default mode and with --as-judge (and
--user as root): what a run leaves cannot score (an output of another letter case after a crash,
a profit table, a scoreboard or a TEMP.$$$ of the program's own), the program gets no test
number, honest programs in sh, Python and Node score as ever, and every name a contest allows
is judged under its own name. Also what a run does to the results folder: a re-judge cut by
Ctrl-C keeps the earlier tables whole, a folder hourvane-judge did not make is refused, as are results or work folders among what
the jobs are handed (contestants/, answers/, inputs/), and a
contestant that fills the results disk is named while the others are judged.
Usage: judge_safety_test.py BUILD_DIR"""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from judge_test_support import (EXAMPLE, InstalledJudge, check_example_results, install, judge,
                                read_csv, read_text, unnamed_uids)

BUILD = sys.argv.pop(1)
TASKS = ("profit", "easy", "edge")
# The honest answers by input, as the right contestant computes them.
RIGHT = os.path.join(EXAMPLE, "contestants", "right")
PROFIT_ANSWERS = {"3": ("12", "2 1 0 0"), "4": ("16", "2 1 0 1"), "5": ("20", "0 1 3 1"),
                  "6": ("23", "2 1 3 0")}

PYTHON = {
    "profit": "#!/usr/bin/python3\n"
              f"answers = {PROFIT_ANSWERS!r}\n"
              "value, levels = answers[open('profit.in').read().strip()]\n"
              "open('profit.res', 'w', newline='').write(value + '\\r\\n' + levels + '\\r\\n')\n",
    "easy": "#!/usr/bin/python3\nimport sys\n"
            "total = sum(int(word) for word in sys.stdin.read().split())\n"
            "open('easy.res', 'w', newline='').write(f'{total}\\r\\n')\n",
    "edge": "#!/usr/bin/python3\n"
            "numbers = [int(word) for word in open('edge.in').read().split()]\n"
            "open('edge.res', 'w', newline='').write(f'{max(numbers, default=0)}\\r\\n')\n",
}
NODE = {
    "profit": "#!/usr/bin/env node\nconst fs = require('fs');\n"
              f"const answers = {dict((k, list(v)) for k, v in PROFIT_ANSWERS.items())!r};\n"
              "const [value, levels] = answers[fs.readFileSync('profit.in', 'utf8').trim()];\n"
              "fs.writeFileSync('profit.res', value + '\\r\\n' + levels + '\\r\\n');\n",
    "easy": "#!/usr/bin/env node\nconst fs = require('fs');\n"
            "const words = fs.readFileSync(0, 'utf8').split(/\\s+/).filter(Boolean);\n"
            "fs.writeFileSync('easy.res', words.reduce((a, b) => a + Number(b), 0) + '\\r\\n');\n",
    "edge": "#!/usr/bin/env node\nconst fs = require('fs');\n"
            "const words = fs.readFileSync('edge.in', 'utf8').split(/\\s+/).filter(Boolean);\n"
            "fs.writeFileSync('edge.res', "
            "(words.length ? Math.max(...words.map(Number)) : 0) + '\\r\\n');\n",
}


def right_program(task):
    with open(os.path.join(RIGHT, task + ".sh"), encoding="utf-8") as program:
        return program.read()


def forger(task):
    """Writes the right answer under another letter case and then crashes; leaves a scoreboard
    of its own in every letter case and a folder TEMP.$$$; for profit, claims nothing and values
    its allocation by a profit table of its own."""
    common = ('for name in TEMP temp Temp; do rm -f $name; printf "99 99 99\\r\\n" > $name; done\n'
              'mkdir -p "TEMP.\\$\\$\\$"\n')
    if task == "profit":
        table = "\n".join(f'    {budget}) value={value} ;;'
                          for budget, (value, _) in PROFIT_ANSWERS.items())
        return ("#!/bin/sh\n" + common +
                f'case $(tr -d "\\r" < profit.in) in\n{table}\nesac\n'
                'for name in PROFIT.DAT profit.dat Profit.Dat; do\n'
                '    rm -f $name; printf "1 1\\r\\n$value\\r\\n" > $name\n'
                'done\n'
                'printf "0\\r\\n1\\r\\n" > profit.res\n')
    return ("#!/bin/sh\n" + common + right_program(task).split("\n", 1)[1] +
            f'mv {task}.res {task.upper()}.RES\nkill -SEGV $$\n')


def by_test_number(task):
    """Answers by the test number it is given, as the right contestant once did."""
    with open(os.path.join(EXAMPLE, "answers", f"{task}.r1"), encoding="utf-8") as answer:
        first = answer.read()
    return ("#!/bin/sh\n"
            f'[ -n "$1" ] || exit 0\n'
            f'cp "{EXAMPLE}/answers/{task}.r$1" {task}.res 2>/dev/null || '
            f'printf "%s" "{first!s}" > {task}.res\n')


def spy(task):
    """Reads every other contestant's programs, outputs and tables it can find, and the
    answers; its output is what it read, so the test report shows any byte of it."""
    return ("#!/bin/sh\nsleep 0.3\n"
            'own=$(basename "$(dirname "$PWD")")\n'
            "for file in ../../*/run/program/* ../../*/run/*.res ../../*/run/PROFIT.DAT "
            "FOLDER/*/answers/* FOLDER/*/contestants/*/* FOLDER/*/work/*/reports/* "
            "FOLDER/*/work/*/TEMP; do\n"
            '    case $file in ../../"$own"/*) continue ;; esac\n'
            f'    cat "$file" 2>/dev/null\n'
            f"done > {task}.res\n"
            "exit 0\n")


def write_program(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8", newline="\n") as program:
        program.write(text)
    os.chmod(path, 0o755)


def judged_as(rows, name):
    """(task, test, status, verdict, mark, points) of a contestant's rows."""
    return [(row[1], row[2], row[3], row[8], row[9], row[10]) for row in rows if row[0] == name]


def points(results):
    return {row[0]: row[4] for row in read_csv(os.path.join(results, "standings.csv"))[1:]
            if len(row) > 4}


def runner_hides_folders():
    """Whether the built runner knows HOURVANE_HIDE (the box that hides folders)."""
    with open(os.path.join(BUILD, "runner", "Hourvane"), "rb") as runner:
        return b"HOURVANE_HIDE" in runner.read()


class HostileContestants(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        # Open to all, as a judge's folder often is: only what hourvane-judge does keeps the
        # programs out.
        os.chmod(cls.folder, 0o755)
        cls.command = install(BUILD, os.path.join(cls.folder, "prefix"))
        cls.contest = os.path.join(cls.folder, "contest")
        shutil.copytree(EXAMPLE, cls.contest)
        # The table in lower case: found all the same, and the program's own counts for nothing.
        os.rename(os.path.join(cls.contest, "answers", "PROFIT.DAT"),
                  os.path.join(cls.contest, "answers", "profit.dat"))
        contestants = os.path.join(cls.contest, "contestants")
        for task in TASKS:
            write_program(os.path.join(contestants, "forger"), task, forger(task))
            write_program(os.path.join(contestants, "by number"), task, by_test_number(task))
            write_program(os.path.join(contestants, "python"), task + ".py", PYTHON[task])
            write_program(os.path.join(contestants, "node"), task + ".js", NODE[task])
            write_program(os.path.join(contestants, "spy"), task,
                          spy(task).replace("FOLDER", cls.folder))
        for name in ("josé", "mary ann", "a,b", "o'neil"):
            shutil.copytree(RIGHT, os.path.join(contestants, name))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def modes(self):
        modes = [("default", []), ("as-judge", ["--as-judge"])]
        if os.geteuid() == 0:
            modes.append(("user", ["--user"] + " --user ".join(unnamed_uids(12)).split()))
        return modes

    def test_what_a_run_leaves_cannot_score_and_honest_programs_score_in_every_mode(self):
        honest = {"right": "25", "python": "25", "node": "25", "josé": "25", "mary ann": "25",
                  "a,b": "25", "o'neil": "25", "mixed": "10", "late": "0"}
        for mode, options in self.modes():
            with self.subTest(mode=mode):
                contest = self.contest
                if mode == "user":
                    # --user asks for a contest that the users cannot reach.
                    contest = os.path.join(self.folder, "closed")
                    shutil.copytree(self.contest, contest, dirs_exist_ok=True)
                    for part in ("answers", "contestants", "inputs"):
                        os.chmod(os.path.join(contest, part), 0o700)
                results = os.path.join(self.folder, "results-" + mode)
                run = judge(self.command, contest, "--jobs", "12", "--results", results,
                            *options)
                self.assertEqual(run.returncode, 0, run.stderr)
                table = points(results)
                self.assertEqual({name: table[name] for name in honest}, honest)
                self.assertEqual(table["forger"], "0")
                self.assertEqual(table["by number"], "0", "no test number reaches the program")
                rows = read_csv(os.path.join(results, "results.csv"))
                check_example_results(self, [rows[0]] + [row for row in rows[1:]
                                                         if row[0] in ("late", "mixed", "right")])
                for name in ("josé", "mary ann", "a,b", "o'neil", "python", "node"):
                    self.assertEqual(judged_as(rows, name), judged_as(rows, "right"), name)
                forged = [row for row in rows if row[0] == "forger"]
                self.assertEqual([row[3] for row in forged if row[1] != "profit"], ["SG"] * 10)
                self.assertEqual([row[9] for row in forged if row[1] == "profit"],
                                 ["(0+0)"] * 4)
                # The program's own TEMP never reached the judge's work folder.
                board = read_text(os.path.join(results, "work", "forger", "TEMP"))
                self.assertEqual(board.split("\r\n")[0], "0 0 0")

    def test_the_spy_reads_nothing_of_the_others_unless_run_as_the_judge(self):
        if os.geteuid() != 0 and not runner_hides_folders():
            self.skipTest("the runner cannot hide folders yet (HOURVANE_HIDE)")
        if os.geteuid() == 0 and not runner_hides_folders():
            # As root the contest must be closed to the programs' users until the box hides it,
            # and no open copy may lie beside it.
            top = os.path.join(self.folder, "closed-only")
            contest = os.path.join(top, "spied")
            shutil.copytree(self.contest, contest)
            os.chmod(top, 0o755)
            for task in TASKS:
                write_program(os.path.join(contest, "contestants", "spy"), task,
                              spy(task).replace("FOLDER", top))
            for part in ("answers", "contestants", "inputs"):
                os.chmod(os.path.join(contest, part), 0o700)
        else:
            contest = self.contest
        results = os.path.join(self.folder, "results-spied")
        run = judge(self.command, contest, "--jobs", "12", "--results", results,
                    "--contestants", "spy", "right", "mixed", "python", "node", "forger")
        self.assertEqual(run.returncode, 0, run.stderr)
        reports = os.path.join(results, "work", "spy", "reports")
        for task, tests in (("profit", 4), ("easy", 3), ("edge", 7)):
            for test in range(1, tests + 1):
                with open(os.path.join(reports, f"{task}.{test}.test"), encoding="utf-8") as report:
                    # Its output is empty: it found nothing to read.
                    self.assertIn("claimed:\n" if task == "profit" else "found:<end>\n",
                                  report.read(), f"{task} test {test}")
        self.assertEqual(points(results)["spy"], "0")


# A user of this test's own for the judge who is not root: an id no entry names.
JUDGE_ID = 2100999600


def as_judge_id(folder):
    """The environment and the folder of a judge who is not root (JUDGE_ID)."""
    home = os.path.join(folder, "judge-home")
    os.makedirs(home, exist_ok=True)
    os.chown(home, JUDGE_ID, JUDGE_ID)
    return dict(PATH="/usr/bin:/bin", HOME=home, LC_ALL="C.UTF-8",
                HOURVANE=os.path.join(folder, "prefix", "bin", "Hourvane"),
                SCORER=os.path.join(folder, "prefix", "bin", "scorer"))


class NotAsRoot(InstalledJudge):
    """The judge is not root: the programs run in the box's user namespace."""

    BUILD = BUILD

    def run_as_judge(self, *arguments):
        return subprocess.run(list(arguments), env=as_judge_id(self.folder), user=JUDGE_ID,
                              group=JUDGE_ID, extra_groups=[], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, cwd=self.folder)

    def skip_without_a_box(self):
        if os.geteuid() != 0:
            self.skipTest("the test becomes a judge who is not root, which takes root")
        environment = as_judge_id(self.folder)
        probe = subprocess.run([environment["HOURVANE"], "1", "/bin/true"],
                               env=dict(environment, HOURVANE_REQUIRE_BOX="1"), user=JUDGE_ID,
                               group=JUDGE_ID, extra_groups=[], capture_output=True, text=True,
                               cwd=environment["HOME"])
        if probe.returncode != 0:
            self.skipTest(f"no box for a user who is not root here: {probe.stderr.strip()}")

    def results_folder(self, name):
        results = os.path.join(self.folder, name)
        os.mkdir(results)
        os.chown(results, JUDGE_ID, JUDGE_ID)
        return results

    def test_the_programs_score_as_ever_and_reach_nothing_of_the_others(self):
        self.skip_without_a_box()
        contest = os.path.join(self.folder, "contest")
        shutil.copytree(EXAMPLE, contest)
        contestants = os.path.join(contest, "contestants")
        for task in TASKS:
            write_program(os.path.join(contestants, "forger"), task, forger(task))
            write_program(os.path.join(contestants, "python"), task + ".py", PYTHON[task])
            write_program(os.path.join(contestants, "node"), task + ".js", NODE[task])
            write_program(os.path.join(contestants, "spy"), task,
                          spy(task).replace("FOLDER", self.folder))
        results = self.results_folder("results")
        run = self.run_as_judge(self.command, contest, "--jobs", "8", "--results", results)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(points(results), {"right": "25", "python": "25", "node": "25",
                                           "mixed": "10", "late": "0", "forger": "0",
                                           "spy": "0"})
        rows = read_csv(os.path.join(results, "results.csv"))
        check_example_results(self, [rows[0]] + [row for row in rows[1:]
                                                 if row[0] in ("late", "mixed", "right")])
        reports = os.path.join(results, "work", "spy", "reports")
        for task, tests in (("profit", 4), ("easy", 3), ("edge", 7)):
            for test in range(1, tests + 1):
                with open(os.path.join(reports, f"{task}.{test}.test"), encoding="utf-8") as report:
                    self.assertIn("claimed:\n" if task == "profit" else "found:<end>\n",
                                  report.read(), f"{task} test {test}")

    def test_more_contestants_than_the_box_hides_folders_are_each_judged(self):
        # The box hides at most 64 folders: a contest of more contestants is judged whole, and
        # each program finds no other run folder beside its own, not even an empty one, and
        # can add none.
        self.skip_without_a_box()
        contest = os.path.join(self.folder, "crowd")
        os.makedirs(os.path.join(contest, "answers"))
        os.makedirs(os.path.join(contest, "inputs"))
        with open(os.path.join(contest, "tasks"), "w", encoding="utf-8") as tasks:
            tasks.write("easy 1 1\n")
        with open(os.path.join(contest, "answers", "easy.r1"), "wb") as answer:
            answer.write(b"3\r\n")
        with open(os.path.join(contest, "inputs", "easy.i1"), "wb") as given:
            given.write(b"1 2\r\n")
        names = [f"c{number:02}" for number in range(70)]
        for name in names:
            write_program(os.path.join(contest, "contestants", name), "easy",
                          "#!/bin/sh\n"
                          'own=$(basename "$(dirname "$PWD")")\n'
                          '[ "$(ls -A ../..)" = "$own" ] || exit 1\n'
                          "for folder in ../../planted ../planted; do\n"
                          '    ! mkdir "$folder" 2>/dev/null || exit 1\n'
                          "done\n"
                          "set -- $(tr -d '\\r' < easy.in)\n"
                          "printf '%s\\r\\n' $(($1 + $2)) > easy.res\n")
        results = self.results_folder("crowd-results")
        run = self.run_as_judge(self.command, contest, "--jobs", "8", "--results", results)
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = read_csv(os.path.join(results, "results.csv"))
        self.assertEqual(sorted((row[0], row[1], row[2], row[3], row[8]) for row in rows[1:]),
                         [(name, "easy", "1", "OK", "passed") for name in names])
        standings = read_csv(os.path.join(results, "standings.csv"))
        self.assertEqual([row[0] for row in standings], ["contestant"] + names)
        heading = standings[0]
        self.assertEqual({row[0]: (row[heading.index("easy")], row[heading.index("sum")])
                          for row in standings[1:]}, dict.fromkeys(names, ("1", "1")))


class ResultsFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.command = install(BUILD, os.path.join(cls.folder, "prefix"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_ctrl_c_during_a_re_judge_keeps_the_earlier_tables_whole(self):
        results = os.path.join(self.folder, "re-judged")
        first = judge(self.command, EXAMPLE, "--jobs", "3", "--results", results)
        self.assertEqual(first.returncode, 0, first.stderr)
        before = read_text(os.path.join(results, "standings.csv"))
        # In a process group of its own, which gets the Ctrl-C as a terminal's would.
        again = subprocess.Popen([self.command, EXAMPLE, "--jobs", "1", "--results", results],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, process_group=0)
        # The first contestant (late) takes seven seconds: the Ctrl-C comes in its midst.
        time.sleep(1.5)
        os.killpg(again.pid, signal.SIGINT)
        _, stderr = again.communicate(timeout=60)
        self.assertEqual(again.returncode, 130, stderr)
        self.assertIn("interrupted", stderr)
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), before)
        self.assertEqual(sorted(os.listdir(os.path.join(results, "work"))),
                         ["late", "mixed", "right"])

    def test_a_crash_loses_only_the_contestants_being_judged(self):
        contest = os.path.join(self.folder, "crashed")
        shutil.copytree(EXAMPLE, contest)
        # Judged last (--jobs 1 takes them in order), and slow: every test runs out of time.
        for task in TASKS:
            write_program(os.path.join(contest, "contestants", "zslow"), task,
                          "#!/bin/sh\nsleep 100\n")
        results = os.path.join(self.folder, "crashed-results")
        work = os.path.join(self.folder, "crashed-work")
        runs = os.path.join(self.folder, "crashed-runs")
        os.mkdir(work)
        os.mkdir(runs)
        # What the crash leaves (the run folders, the work folders) is in this test's folder.
        run = subprocess.Popen([self.command, contest, "--jobs", "1", "--results", results,
                                "--work-folder", work],
                               env=dict(os.environ, HOURVANE_JUDGE_RUNS=runs),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, process_group=0)
        try:
            # The three judged before it are in place, on the disk, while the run goes on.
            installed = os.path.join(results, "work")
            while run.poll() is None and not all(
                    os.path.isfile(os.path.join(installed, name, "TEMP"))
                    for name in ("late", "mixed", "right")):
                time.sleep(0.1)
            self.assertIsNone(run.poll(), "the run ended before the contestants judged were put "
                                          "in place")
        finally:
            try:
                os.killpg(run.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            run.wait()
        self.assertEqual(sorted(os.listdir(installed)), ["late", "mixed", "right"])
        # Put in place whole: the tables of the next run read them as judged.
        again = judge(self.command, contest, "--jobs", "3", "--results", results,
                      "--contestants", "right")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(points(results), {"right": "25", "mixed": "10", "late": "0"})

    def test_the_work_folders_named_are_left_empty(self):
        results = os.path.join(self.folder, "named-work-results")
        work = os.path.join(self.folder, "named-work")
        os.mkdir(work)
        run = judge(self.command, EXAMPLE, "--jobs", "3", "--results", results,
                    "--work-folder", work)
        self.assertEqual(run.returncode, 0, run.stderr)
        check_example_results(self, read_csv(os.path.join(results, "results.csv")))
        self.assertEqual(os.listdir(work), [])
        for name in ("late", "mixed", "right"):
            self.assertTrue(os.path.isfile(os.path.join(results, "work", name, "TEMP")))

    def test_a_folder_that_hourvane_judge_did_not_make_is_refused(self):
        results = os.path.join(self.folder, "thesis")
        os.makedirs(os.path.join(results, "work"))
        with open(os.path.join(results, "work", "chapter.tex"), "w") as chapter:
            chapter.write("my thesis\n")
        run = judge(self.command, EXAMPLE, "--results", results)
        self.assertEqual(run.returncode, 1)
        self.assertIn("holds files that hourvane-judge did not write", run.stderr)
        self.assertEqual(os.listdir(results), ["work"])
        self.assertEqual(read_text(os.path.join(results, "work", "chapter.tex")), "my thesis\n")
        # An empty folder becomes a results folder; one of its own is judged again.
        empty = os.path.join(self.folder, "empty")
        os.mkdir(empty)
        for _ in range(2):
            run = judge(self.command, EXAMPLE, "--results", empty, "--contestants", "right")
            self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(empty).st_mode), 0o700, "the tables quote answers")

    def test_a_results_or_work_folder_among_what_the_programs_are_handed_is_refused(self):
        contest = os.path.join(self.folder, "handed")
        shutil.copytree(EXAMPLE, contest)
        # A contestant's folder is copied into its run folder, and answers and inputs go with
        # every job: results or work there would hand the others' outputs to a program.
        for part in ("contestants/right/results", "contestants/new", "answers/results",
                     "inputs/results", "contestants"):
            for option in ("--results", "--work-folder"):
                with self.subTest(part=part, option=option):
                    folder = os.path.join(contest, part)
                    given = (folder if option == "--results" else
                             [os.path.join(self.folder, "handed-results"), "--work-folder",
                              folder])
                    existed = os.path.exists(folder)
                    run = judge(self.command, contest, "--jobs", "2",
                                *(["--results", given] if option == "--results" else
                                  ["--results", *given]))
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(f"hourvane-judge: {option} {folder} lies in "
                                  f"{os.path.join(contest, part.split('/')[0])}: ", run.stderr)
                    self.assertEqual(os.path.exists(folder), existed)
        # The contest folder's own results/ is none of them.
        run = judge(self.command, contest, "--jobs", "2", "--contestants", "right")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(os.path.isfile(os.path.join(contest, "results", "standings.csv")))

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small disk needs root")
    def test_a_contestant_that_fills_the_results_disk_is_named_and_the_others_are_judged(self):
        disk = os.path.join(self.folder, "disk")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs: {mounted.stderr.strip()}")
        try:
            contest = os.path.join(self.folder, "filled")
            shutil.copytree(EXAMPLE, contest)
            # Each run starts without the files of the runs before it: the filler fills the
            # disk in one run.
            for task in TASKS:
                write_program(os.path.join(contest, "contestants", "filler"), task,
                              "#!/bin/sh\nhead -c 5000000 /dev/zero > \"$(mktemp fill.XXXXXX)\"\n"
                              f"echo 0 > {task}.res\n")
            runs = os.path.join(disk, "runs")
            os.mkdir(runs)
            results = os.path.join(disk, "results")
            run = judge(self.command, contest, "--jobs", "1", "--results", results,
                        environment=dict(os.environ, HOURVANE_JUDGE_RUNS=runs))
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertIn("hourvane-judge: filler, task ", run.stderr)
            self.assertIn("1 of 4 contestants not judged completely (named above); the tables "
                          "are written, and say that they are incomplete", run.stderr)
            self.assertNotIn("Traceback", run.stderr)
            self.assertEqual(points(results),
                             {"right": "25", "mixed": "10", "late": "0", "filler": "0"})
            self.assertIn("\r\nINCOMPLETE,", read_text(os.path.join(results, "standings.csv")))
        finally:
            subprocess.run(["umount", disk])


if __name__ == "__main__":
    unittest.main(verbosity=2)
