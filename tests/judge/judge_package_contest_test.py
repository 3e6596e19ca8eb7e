"""Problem packages as the tasks of a contest, judged by hourvane-judge: CONTEST/problems/NAME
is the task NAME (every package, in name order, without a tasks file; a tasks line names one
and gives its MARK), its answer the program's standard output, its tests its data/secret
tests judged by its validator (the default one with its flags, a Python one, an interactive
one), a scoring package's groups its marks; a validator that fails is a judge error of that
test alone, and a package that is broken is one line per fault before anything is judged.
Judged on other machines, the packages' tests and validators travel with the jobs.
Usage: judge_package_contest_test.py BUILD_DIR"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from judge_test_support import FAKE_SSH, without_measures

BUILD = os.path.abspath(sys.argv.pop(1))
HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = os.path.join(HERE, "packages")
JUDGE = os.path.join(HERE, "..", "..", "judge", "hourvane-judge")

# contestant: {task: the package's submission it hands in, as a #! script or a C source built here}
PROGRAMS = {
    "good": {"sum": "accepted/sum.py", "guess": "accepted/search.c", "groups": "accepted/gauss.py",
             "divisor": "accepted/smallest.cpp"},
    "poor": {"sum": "wrong_answer/rounded.cpp", "guess": "run_time_error/crash_after.c",
             "groups": "partially_accepted/overflow.c", "divisor": "wrong_answer/itself.py"},
}


def hand_in(package, submission, target):
    """The submission as a contestant's program: a Python script with its #! line, or built."""
    source = os.path.join(PACKAGES, package, "submissions", submission)
    if source.endswith(".py"):
        with open(source) as text, open(target, "w") as program:
            program.write("#!/usr/bin/python3\n" + text.read())
    else:
        compiler = "gcc" if source.endswith(".c") else "g++"
        subprocess.run([compiler, "-O2", "-o", target, source], check=True)
    os.chmod(target, 0o755)


def contest_of(folder, packages, tasks=None):
    for package in packages:
        shutil.copytree(os.path.join(PACKAGES, package), os.path.join(folder, "problems", package))
    for contestant, programs in PROGRAMS.items():
        os.makedirs(os.path.join(folder, "contestants", contestant))
        for task, submission in programs.items():
            if task in packages:
                hand_in(task, submission, os.path.join(folder, "contestants", contestant, task))
    if tasks is not None:
        with open(os.path.join(folder, "tasks"), "w") as lines:
            lines.write(tasks)


def judge(contest, *options, **environment):
    environment = dict(os.environ, HOURVANE=os.path.join(BUILD, "runner", "Hourvane"),
                       SCORER=os.path.join(BUILD, "scorer"),
                       HOURVANE_JUDGE_LIBEXEC=os.path.join(BUILD, "judge", "libexec"),
                       **environment)
    return subprocess.run([JUDGE, contest, "--jobs", "2", *options], env=environment, text=True,
                          capture_output=True, stdin=subprocess.DEVNULL)


def rows_of(path):
    with open(path, newline="", encoding="utf-8") as table:
        return list(csv.DictReader(table))


class PackageContest(unittest.TestCase):
    def setUp(self):
        temporary = tempfile.TemporaryDirectory()
        self.addCleanup(temporary.cleanup)
        self.folder = os.path.join(temporary.name, "contest")

    def test_every_package_is_a_task_in_name_order(self):
        contest_of(self.folder, ["sum", "guess", "groups", "divisor"])
        done = judge(self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        results = os.path.join(self.folder, "results")
        with open(os.path.join(results, "standings.csv"), newline="") as table:
            standings = table.read()
        # Each pass-fail package one group of MARK 1; groups: 40 and 3 x 20.
        # Each column and row named as the package names itself.
        self.assertEqual(standings, "contestant,A Divisor,Triangle Numbers,Guess the Number,"
                                    "Sum of Two,sum,rank\r\n"
                                    "good,1,100,1,1,103,1\r\npoor,0,60,0,0,60,2\r\n")
        rows = rows_of(os.path.join(results, "results.csv"))
        shown = {"A Divisor": "divisor", "Triangle Numbers": "groups", "Guess the Number": "guess",
                 "Sum of Two": "sum"}
        by_test = {(row["contestant"], shown[row["task"]], row["test"]): row for row in rows}
        # The tests of data/secret, in name order, as the package judges them.
        self.assertEqual([row["test"] for row in rows if row["contestant"] == "good"
                          and row["task"] == "Triangle Numbers"], ["1", "2", "3", "4", "5"])
        self.assertEqual(by_test[("good", "sum", "1")]["checker_verdict"], "accepted")
        self.assertEqual(by_test[("poor", "sum", "1")]["checker_verdict"], "wrong-answer")
        self.assertIn("expected \"0.3\" found \"0\"", by_test[("poor", "sum", "1")]["checker_message"])
        # data/secret/35, 6 and 91 are tests 1, 2 and 3, in name order.
        self.assertIn("is no divisor of 6", by_test[("poor", "divisor", "2")]["checker_message"])
        # Interactive: right guesses, then a crash after the right answer.
        self.assertEqual(by_test[("good", "guess", "2")]["checker_verdict"], "accepted")
        self.assertEqual(by_test[("poor", "guess", "2")]["status"], "SG")
        self.assertEqual(by_test[("poor", "guess", "2")]["points"], "0")
        self.assertEqual(by_test[("poor", "guess", "2")]["outcome"], "RTE")
        self.assertEqual(by_test[("poor", "sum", "1")]["outcome"], "WA")
        self.assertEqual(by_test[("good", "guess", "2")]["outcome"], "AC")
        # The pages name each problem as its package does and link its samples; an interactive
        # problem's are its .interaction files alone.
        with open(os.path.join(results, "standings-public.html"), encoding="utf-8") as page:
            html = page.read()
        self.assertIn('Sum of Two <span class="short">sum</span>', html)
        self.assertIn('<a href="samples/sum/1.in">1.in</a> <a href="samples/sum/1.ans">1.ans</a>', html)
        self.assertIn('<a href="samples/guess/1.interaction">1.interaction</a>', html)
        self.assertNotIn("samples/guess/1.in\"", html)
        with open(os.path.join(results, "samples", "sum", "1.ans")) as sample:
            self.assertEqual(sample.read(), "3\n")
        # The validator's judgemessage.txt is kept beside the output.
        kept = os.path.join(results, "work", "poor", "outputs", "divisor.2.judgemessage")
        with open(kept) as message:
            self.assertIn("is no divisor of 6", message.read())

    def test_a_tasks_line_names_a_package_and_gives_its_mark(self):
        contest_of(self.folder, ["sum", "split"], "sum 1 5\n")
        done = judge(self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(os.path.join(self.folder, "results", "standings.csv"), newline="") as table:
            self.assertEqual(table.read(),
                             "contestant,Sum of Two,sum,rank\r\ngood,5,5,1\r\npoor,0,0,2\r\n")

    def test_the_packages_output_limit_holds(self):
        # split's limit is 1 MiB; sum gives none, and has the format's 8 MiB, as --verify does.
        contest_of(self.folder, ["split", "sum"])
        with open(os.path.join(self.folder, "problems", "split", "problem.yaml"), "a") as text:
            text.write("  output: 1\n")
        # Past the limit on standard output: a program that the limit's signal ends, and one
        # that ignores it.
        floods = {"flood": "#!/bin/sh\nexec head -c {} /dev/zero\n",
                  "pyflood": "#!/usr/bin/python3\nimport sys\nsys.stdout.write('0' * {})\n"}
        for contestant, text in floods.items():
            for task, size in (("split", 2 << 20), ("sum", 9 << 20)):
                flood = os.path.join(self.folder, "contestants", contestant, task)
                os.makedirs(os.path.dirname(flood), exist_ok=True)
                with open(flood, "w") as program:
                    program.write(text.format(size))
                os.chmod(flood, 0o755)
        done = judge(self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        rows = rows_of(os.path.join(self.folder, "results", "results.csv"))
        for contestant in floods:
            self.assertEqual([row["outcome"] for row in rows if row["contestant"] == contestant],
                             ["OLE"] * 6, contestant)

    def test_a_validator_that_fails_is_a_judge_error_of_its_test(self):
        contest_of(self.folder, ["divisor"])
        script = os.path.join(self.folder, "problems", "divisor", "output_validator", "validate.py")
        with open(script) as text:
            source = text.read()
        with open(script, "w") as text:
            text.write(source.replace("n = int(open(sys.argv[1]).read())",
                                      "n = int(open(sys.argv[1]).read())\nif n == 35:\n"
                                      "    sys.exit(1)"))
        done = judge(self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("good, task divisor, test 1: judge error: the validator exited with status 1, "
                      "neither 42 nor 43", done.stderr)
        rows = rows_of(os.path.join(self.folder, "results", "results.csv"))
        verdicts = [row["checker_verdict"] for row in rows if row["contestant"] == "good"]
        self.assertEqual(verdicts, ["judge-error", "accepted", "accepted"])
        outcomes = [row["outcome"] for row in rows if row["contestant"] == "good"]
        self.assertEqual(outcomes, ["JE", "AC", "AC"])

    def test_a_packages_validator_reaches_none_of_the_judges_files(self):
        contest_of(self.folder, ["divisor"])
        script = os.path.join(self.folder, "problems", "divisor", "output_validator", "validate.py")
        with open(script) as text:
            source = text.read()
        results = os.path.join(self.folder, "results")
        # Before it judges, it writes into the contest and the results and reads an answer of
        # the contest's own, and says in its message what it reached.
        hostile = f"""reached = []
for path in ({self.folder!r} + "/planted", {results!r} + "/planted",
             {results!r} + "/work/good/planted"):
    try:
        open(path, "w").write("x")
        reached.append(path)
    except OSError:
        pass
try:
    reached.append(open({self.folder!r} + "/problems/divisor/data/secret/6.ans").read())
except OSError:
    pass
if reached:
    open(sys.argv[3] + "judgemessage.txt", "w").write(f"reached {{reached}}")
    sys.exit(42)
"""
        with open(script, "w") as text:
            text.write(source.replace("n = int(", hostile + "n = int(", 1))
        done = judge(self.folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        rows = rows_of(os.path.join(results, "results.csv"))
        # It judged as ever, from the copies it was given, and reached nothing else.
        self.assertEqual([(row["contestant"], row["outcome"]) for row in rows],
                         [("good", "AC")] * 3 + [("poor", "WA")] * 3)
        self.assertEqual([row["checker_message"] for row in rows if "reached" in row["checker_message"]],
                         [])
        for folder in (self.folder, results, os.path.join(results, "work", "good")):
            self.assertFalse(os.path.exists(os.path.join(folder, "planted")), folder)

    def test_broken_packages_are_one_line_per_fault_before_anything_is_judged(self):
        contest_of(self.folder, ["sum"])
        for name in ("broken-yaml", "broken-data"):
            shutil.copytree(os.path.join(PACKAGES, name), os.path.join(self.folder, "problems", name))
        done = judge(self.folder)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        lines = done.stderr.splitlines()
        self.assertEqual(lines[:2], [
            f"hourvane-judge: {self.folder}/problems/broken-data/data/secret/: no tests (a NAME.in "
            "with its NAME.ans)",
            f"hourvane-judge: {self.folder}/problems/broken-yaml/problem.yaml: does not parse as "
            "YAML at line 2, column 1: expected ',' or ']', but got '<stream end>'"])
        self.assertFalse(os.path.exists(os.path.join(self.folder, "results")))

    def test_a_validator_that_does_not_build_stops_the_contest_before_it_is_judged(self):
        contest_of(self.folder, ["sum"])
        shutil.copytree(os.path.join(PACKAGES, "broken-validator"),
                        os.path.join(self.folder, "problems", "broken-validator"))
        done = judge(self.folder)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        bad = f"{self.folder}/problems/broken-validator/output_validators/bad"
        self.assertIn(f"hourvane-judge: {bad}: does not build: {bad}/bad.cpp:1:23: error: ",
                      done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "results", "results.csv")))

    def test_other_machines_judge_a_package_contest_from_what_is_sent_to_them(self):
        contest_of(self.folder, ["sum", "guess", "groups", "divisor"])
        # Two machines of the test's own, each noting the tasks files it was sent and those that
        # name a file of this machine's contest or results, which it could not reach.
        machines = os.path.join(os.path.dirname(self.folder), "machines")
        for host in ("a", "b"):
            os.makedirs(os.path.join(machines, host))
        look = (f"    a | b) find . -name job-tasks >> ../sent; find . -name job-tasks -exec "
                f"grep -lF {os.path.dirname(self.folder)} {{}} + >> ../unreachable ;;\n")
        ssh = os.path.join(machines, "ssh")
        with open(ssh, "w") as script:
            script.write(FAKE_SSH.replace("MACHINES", machines).replace("FAULTS\n", look))
        os.chmod(ssh, 0o755)
        here = judge(self.folder)
        self.assertEqual(here.returncode, 0, here.stderr)
        there = judge(self.folder, "--results", os.path.join(self.folder, "there"), "--sshlogin",
                      "a", "--sshlogin", "b", PARALLEL_SSH=ssh)
        self.assertEqual(there.returncode, 0, there.stderr)
        tables = {}
        for results in ("results", "there"):
            with open(os.path.join(self.folder, results, "results.csv"), newline="") as table:
                rows = without_measures(list(csv.reader(table)))
            with open(os.path.join(self.folder, results, "standings.csv"), newline="") as table:
                tables[results] = (rows, table.read())
        self.assertEqual(tables["there"], tables["results"])
        # Each validator judged there: the default one's, the Python one's and the interactive
        # one's words and verdicts.
        rows = {(row[0], row[1], row[2]): row for row in tables["there"][0]}
        self.assertIn("is no divisor of 6", rows[("poor", "A Divisor", "2")][19])
        self.assertEqual([rows[("good", task, "1")][20]
                          for task in ("Sum of Two", "Guess the Number", "A Divisor")], ["AC"] * 3)
        self.assertEqual(tables["there"][1].splitlines()[1:],
                         ["good,1,100,1,1,103,1", "poor,0,60,0,0,60,2"])
        with open(os.path.join(machines, "sent")) as sent:
            self.assertIn("/job-tasks", sent.read())
        with open(os.path.join(machines, "unreachable")) as unreachable:
            self.assertEqual(unreachable.read(), "")


if __name__ == "__main__":
    unittest.main()
