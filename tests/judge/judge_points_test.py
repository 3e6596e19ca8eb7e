"""Marks beyond one per test, judged by the installed hourvane-judge: groups of tests that earn
their marks only together (one group with a failed test), a checker of the contest's own that
gives points (built against the tests' own checker library, exit 7), and limits on CPU time of
0.5 and 1.5 s with a wall limit above them (a program that waits and one that spins).
Usage: judge_points_test.py BUILD_DIR"""

import os
import shutil
import sys
import tempfile
import unittest

from judge_test_support import install, judge, read_csv, read_text

BUILD = sys.argv.pop(1)
CHECKER = os.path.join(BUILD, "tests", "points_checker")


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)
    os.chmod(path, mode)


def answering(answers, task):
    """A program that answers test N (its input) with ANSWERS[N] into TASK.res."""
    cases = "".join(f"    {number}) echo {answer} > {task}.res ;;\n"
                    for number, answer in answers.items())
    return f"#!/bin/sh\nread number\ncase $number in\n{cases}esac\n"


class Points(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.TemporaryDirectory()
        cls.command = install(BUILD, cls.prefix.name)
        cls.folder = tempfile.TemporaryDirectory()
        folder = cls.folder.name
        # subs: 4 tests in two groups; near: 4 tests, the points checker, MARK 3; wait and spin:
        # limits on CPU time, each one test.
        write(os.path.join(folder, "tasks"),
              "subs 1 1\nnear 1 3 - checkers/near\nwait 0.5 1 answer=stdout\n"
              "spin 1.5 1 answer=stdout\n")
        for number in range(1, 5):
            for task in ("subs", "near"):
                write(os.path.join(folder, "inputs", f"{task}.i{number}"), f"{number}\n")
                write(os.path.join(folder, "answers", f"{task}.r{number}"), f"{number * 10}\n")
        write(os.path.join(folder, "answers", "subs.groups"), "# first two, then the rest\n"
                                                               "10 1-2\n20 3 4\n")
        for task in ("wait", "spin"):
            write(os.path.join(folder, "answers", f"{task}.r1"), "done\n")
        os.makedirs(os.path.join(folder, "checkers"))
        shutil.copy(CHECKER, os.path.join(folder, "checkers", "near"))
        programs = {
            # all right; the second group's test 4 wrong.
            "all": {"subs": {1: 10, 2: 20, 3: 30, 4: 40}, "near": {1: 10, 2: 20, 3: 30, 4: 40}},
            "most": {"subs": {1: 10, 2: 20, 3: 30, 4: 41}, "near": {1: 11, 2: 22, 3: 33, 4: 99}},
        }
        for name, tasks in programs.items():
            for task, answers in tasks.items():
                write(os.path.join(folder, "contestants", name, task), answering(answers, task),
                      0o755)
            # Waiting on input and output 1.4 s uses little CPU; spinning uses all of it.
            write(os.path.join(folder, "contestants", name, "wait"),
                  "#!/bin/sh\nsleep 1.4\necho done\n", 0o755)
            write(os.path.join(folder, "contestants", name, "spin"),
                  "#!/bin/sh\necho done\n" + ("while :; do :; done\n" if name == "most" else ""),
                  0o755)
        cls.done = judge(cls.command, folder, "--jobs", "2")
        rows = read_csv(os.path.join(folder, "results", "results.csv"))
        cls.rows = {(row[0], row[1], row[2]): dict(zip(rows[0], row)) for row in rows[1:]}

    @classmethod
    def tearDownClass(cls):
        cls.prefix.cleanup()
        cls.folder.cleanup()

    def test_a_group_earns_its_marks_only_when_every_test_in_it_is_accepted(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        standings = read_text(os.path.join(self.folder.name, "results", "standings.csv"))
        # all: 30 + 12 + 1 + 1; most: 10 (group 2 fails on test 4) + 2+1+0+0 + 1 + 0.
        self.assertEqual(standings, "contestant,subs,near,wait,spin,sum,rank\r\n"
                                    "all,30,12,1,1,44,1\r\n"
                                    "most,10,3,1,0,14,2\r\n")
        self.assertEqual([self.rows[("most", "subs", str(test))]["outcome"] for test in range(1, 5)],
                         ["AC", "AC", "AC", "WA"])
        # What each test added: a group's marks with its last test, where it earned them whole;
        # the column sums to the task's total.
        added = {name: [self.rows[(name, "subs", str(test))]["points"] for test in range(1, 5)]
                 for name in ("all", "most")}
        self.assertEqual(added, {"all": ["0", "10", "0", "20"], "most": ["0", "10", "0", "0"]})
        page = read_text(os.path.join(self.folder.name, "results", "contestant-most.html"))
        self.assertIn("group 1 (tests 1, 2): 10 of 10; group 2 (tests 3, 4): 0 of 20", page)
        # A test's cell in the standings says what it added and the group its marks are in.
        standings = read_text(os.path.join(self.folder.name, "results", "standings-public.html"))
        self.assertIn("verdict passed, mark 1, 0 points<br>group 1 (tests 1, 2): 10 points for "
                      "all its tests together", standings)

    def test_a_checkers_points_are_the_tests_marks_up_to_its_mark(self):
        # (test, outcome, points, checker verdict): 1 off is 2 points, 2 off 1, 3 off 0 points,
        # and 59 off wrong.
        expected = [("1", "PA", "2", "points"), ("2", "PA", "1", "points"),
                    ("3", "WA", "0", "points"), ("4", "WA", "0", "wrong-answer")]
        got = [(test, row["outcome"], row["points"], row["checker_verdict"])
               for test in ("1", "2", "3", "4") for row in (self.rows[("most", "near", test)],)]
        self.assertEqual(got, expected)
        self.assertEqual(self.rows[("most", "near", "1")]["checker_message"], "points 2 11 is 1 off")
        self.assertEqual([self.rows[("all", "near", str(test))]["outcome"] for test in range(1, 5)],
                         ["AC"] * 4)

    def test_cpu_limits_let_a_waiting_program_pass_and_end_a_spinning_one(self):
        for name in ("all", "most"):
            with self.subTest(name=name):
                waited = self.rows[(name, "wait", "1")]
                self.assertEqual((waited["status"], waited["outcome"]), ("OK", "AC"), waited)
                self.assertGreater(float(waited["time_wall"]), 1.3)
        spun = self.rows[("most", "spin", "1")]
        self.assertEqual(spun["outcome"], "TLE", spun)
        self.assertGreaterEqual(float(spun["time"]), 1.5)
        # Ended by the runner at its CPU limit, before its wall limit of 4 s could end it (on
        # a loaded machine 1.5 s of CPU may take more than twice that of wall time).
        self.assertEqual(spun["status"], "TO")
        self.assertLess(float(spun["time_wall"]), 4.0, spun)


if __name__ == "__main__":
    unittest.main()
