"""hourvane-judge's check of a contest folder before anything runs: each problem one line that
names the file, and programs that cannot run named as not submitted."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge"))

from hourvane_judge.contest import ContestError, read_contest  # noqa: E402

GOOD_TASKS = "profit 2 1\neasy 1 1\n\nedge 1 2\n"
ANSWERS = ("PROFIT.DAT", "profit.r1", "easy.r1", "easy.r2", "edge.r1", "best.r1")


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as output:
        output.write(text)
    os.chmod(path, mode)


def contest_folder(folder, tasks=GOOD_TASKS, answers=ANSWERS, inputs=(), contestants=("a",)):
    write(os.path.join(folder, "tasks"), tasks)
    for answer in answers:
        write(os.path.join(folder, "answers", answer), "1\r\n")
    for entry in inputs:
        write(os.path.join(folder, "inputs", entry), "1\r\n")
    for name in contestants:
        os.makedirs(os.path.join(folder, "contestants", name), exist_ok=True)
    return folder


class ContestCheck(unittest.TestCase):
    def test_a_good_contest_gives_each_task_its_line_and_its_tests(self):
        for tasks in (GOOD_TASKS, "easy 1 1\r\n", "easy 1 1 65536\n"):
            with self.subTest(tasks=tasks), tempfile.TemporaryDirectory() as folder:
                contest = read_contest(contest_folder(folder, tasks, inputs=("easy.i2",)))
                self.assertEqual([task.slot for task in contest.tasks],
                                 sorted({task.slot for task in contest.tasks}))
                self.assertEqual(next(t.tests for t in contest.tasks if t.name == "easy"), 2)
                self.assertEqual(contest.contestants, ("a",))
        with tempfile.TemporaryDirectory() as folder:
            contest = read_contest(contest_folder(folder, "easy 1 1 65536\n"))
            self.assertEqual(contest.tasks[0].memory, "65536")

    def test_each_problem_is_refused_on_a_line_that_names_the_file(self):
        # (tasks, answers, inputs, contestants, the lines expected)
        cases = [
            ("", ANSWERS, (), ("a",), ["tasks: no tasks"]),
            ("easy 1\n", ANSWERS, (), ("a",), ["tasks line 1: expected NAME SECONDS MARK"]),
            ("ab 1 1\n", ANSWERS, (), ("a",), ["tasks line 1: the third letter of 'ab'"]),
            ("abc 1 1\n", ANSWERS, (), ("a",), ["chooses no scoreboard line"]),
            ("easy 1 1\nprofit 2 1\n", ANSWERS, (), ("a",),
             ["tasks line 2: 'profit' belongs on scoreboard line 1"]),
            ("easy 1 1\nbest 1 1\n", ANSWERS, (), ("a",), ["belongs on scoreboard line 2"]),
            ("easy 1.5 1\n", ANSWERS, (), ("a",), ["SECONDS '1.5' is not a whole number"]),
            ("easy 1 x\n", ANSWERS, (), ("a",), ["MARK 'x' is not a whole number"]),
            ("easy 1 1 0\n", ANSWERS, (), ("a",), ["MEMORY_KIB '0' is not a positive"]),
            ("easy 1 1 1m\n", ANSWERS, (), ("a",), ["MEMORY_KIB '1m' is not a positive"]),
            ("easy 1 1\nnogo 1 1\n", ANSWERS, (), ("a",),
             ["tasks line 2: task 'nogo' has no answers/nogo.r1"]),
            # Answers with a gap: tests 3 and 5 were never judged.
            ("easy 1 1\n", ("easy.r1", "easy.r2", "easy.r4", "easy.r6"), (), ("a",),
             ["answers/easy.r3: missing, and answers/easy.r6 is there",
              "answers/easy.r5: missing, and answers/easy.r6 is there"]),
            ("easy 1 1\n", ("easy.r1", "easy.r02"), (), ("a",),
             ["answers/easy.r02: not read (test 2 is answers/easy.r2)"]),
            # Inputs without an answer, also of a task that is not in the contest.
            ("easy 1 1\n", ANSWERS, ("easy.i3", "pascal.i6", "easy.i0"), ("a",),
             ["inputs/easy.i0: no answer answers/easy.r0",
              "inputs/easy.i3: no answer answers/easy.r3",
              "inputs/pascal.i6: no task 'pascal' in tasks"]),
            ("easy 1 1\nedge 1 2\neasy 1 1\n", ANSWERS, (), ("a",),
             ["tasks line 3: task 'easy' again (first on line 1)"]),
            # MARK times tests outside what a scoreboard line holds.
            ("easy 1 100\n", ("easy.r1", "easy.r2", "easy.r3"), (), ("a",),
             ["tasks line 1: MARK 100 on 3 tests of 'easy' can make 300, outside the 0..255"]),
            ("easy 1 -1\n", ANSWERS, (), ("a",), ["MARK -1 on 2 tests of 'easy' can make -2"]),
            ("profit 1 1\n", ["PROFIT.DAT"] + [f"profit.r{n}" for n in range(1, 12)], (),
             ("a",), ["answers/profit.r11: the task profit scores on tests 1 to 10 only"]),
            ("profit 1 1\n", ("profit.r1",), (), ("a",),
             ["answers/PROFIT.DAT: missing, and the task profit needs its table"]),
            ("profit 1 1\n", ("profit.r1", "PROFIT.DAT", "profit.dat"), (), ("a",),
             ["answers/PROFIT.DAT and answers/profit.dat: one profit table, not 2"]),
            # Names that cannot be judged safely.
            ("e\x01sy 1 1\n", ANSWERS, (), ("a",),
             ["tasks line 1: the task name 'e\\x01sy' holds a control character"]),
            ("ea\\sy 1 1\n", ANSWERS, (), ("a",), ["holds a / or a \\"]),
            ("-easy 1 1\n", ANSWERS, (), ("a",), ["starts with . or -"]),
            (GOOD_TASKS, ANSWERS, (), ("a", "two\nlines", ".hidden", "-rf", "tab\there"),
             ["contestants/'-rf': the name starts with . or -",
              "contestants/'.hidden': the name starts with . or -",
              "contestants/'tab\\there': the name holds a control character",
              "contestants/'two\\nlines': the name holds a control character"]),
        ]
        for tasks, answers, inputs, contestants, lines in cases:
            with self.subTest(tasks=tasks, answers=answers, inputs=inputs,
                              contestants=contestants), tempfile.TemporaryDirectory() as folder:
                contest_folder(folder, tasks, answers, inputs, contestants)
                with self.assertRaises(ContestError) as refused:
                    read_contest(folder)
                said = str(refused.exception).splitlines()
                self.assertEqual(len(said), len(lines), said)
                for line, expected in zip(sorted(said), sorted(lines)):
                    self.assertIn(expected, line)

    def test_a_program_that_cannot_run_is_named_and_judged_as_not_submitted(self):
        with tempfile.TemporaryDirectory() as folder:
            contest_folder(folder, "easy 1 1\nedge 1 2\n", contestants=())
            programs = {
                ("ok", "easy.py"): ("#!/usr/bin/python3\n", 0o755),
                ("ok", "edge"): ("\x7fELF...", 0o755),
                ("late", "edge"): ("#!/bin/sh\n", 0o644),
                ("source", "easy.c"): ("int main(void) { return 0; }\n", 0o755),
                ("source", "edge"): ("echo no #! line\n", 0o755),
            }
            for (name, program), (text, mode) in programs.items():
                write(os.path.join(folder, "contestants", name, program), text, mode)
            contest = read_contest(folder)
        self.assertEqual(contest.contestants, ("late", "ok", "source"))
        self.assertEqual(contest.notes, (
            "contestants/late/easy: no program: judged as not submitted",
            "contestants/late/edge: not executable: judged as not submitted",
            "contestants/source/easy: no program, only easy.c (a source file is no program): "
            "judged as not submitted",
            "contestants/source/edge: neither starts with #! nor is a program file: judged as "
            "not submitted"))
        self.assertFalse(any(re.search(r"/ok/", note) for note in contest.notes))


if __name__ == "__main__":
    unittest.main()
