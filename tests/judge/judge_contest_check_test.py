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
            ("easy 1,5 1\n", ANSWERS, (), ("a",), ["SECONDS '1,5' is neither whole seconds"]),
            # A name of more than one word, bare or quoted, is no name.
            ("two words 1 1\n", ANSWERS, (), ("a",),
             ["tasks line 1: 'two words' is no task name: a task's name is one word, without "
              "blanks, as its files' names are (found 'words' where SECONDS should be)"]),
            ('"big sum" 0.5 1 answer=stdout\n', ANSWERS, (), ("a",),
             ["tasks line 1: 'big sum' is no task name"]),
            ("easy 0.0 1\n", ANSWERS, (), ("a",), ["SECONDS 0.0 is no time at all"]),
            ("easy 1.5 1 wall=1\n", ANSWERS, (), ("a",), ["wall=1 is below the CPU limit 1.5"]),
            ("easy 1 1 wall=3\n", ANSWERS, (), ("a",), ["wall= needs SECONDS of CPU time"]),
            ("easy 1.5 1 wall=x\n", ANSWERS, (), ("a",), ["wall=x is not a number of seconds"]),
            ("easy 1 1 answer=screen\n", ANSWERS, (), ("a",), ["answer=screen is neither"]),
            ("easy 1 1 colour=red\n", ANSWERS, (), ("a",), ["'colour=red' is no setting"]),
            ("easy 1 1 answer=stdout 5\n", ANSWERS, (), ("a",), ["'5' is no setting"]),
            ("easy 1 256\n", ("easy.r1",), (), ("a",), ["MARK 256 of 'easy' is above the 255"]),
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
            # A negative MARK, on the scoreboard's lines or not.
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
            # Look-alikes: a zero-width space, a bidi override, a no-break space, a C1 control;
            # the blank is a name's own.
            (GOOD_TASKS, ANSWERS, (), ("alice", "alice\u200b", "\u202eecila", "al\u00a0ice",
                                       "al\u0085ice", "mary ann"),
             ["contestants/'alice\\u200b': the name holds an invisible or blank-like character "
              "(U+200B)",
              "contestants/'\\u202eecila': the name holds an invisible or blank-like character "
              "(U+202E)",
              "contestants/'al\\xa0ice': the name holds an invisible or blank-like character "
              "(U+00A0)",
              "contestants/'al\\x85ice': the name holds an invisible or blank-like character "
              "(U+0085)"]),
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

    def test_a_package_folder_whose_name_holds_a_blank_is_no_task(self):
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "problems", "two words"))
            os.makedirs(os.path.join(folder, "contestants", "a"))
            with self.assertRaises(ContestError) as refused:
                read_contest(folder)
            self.assertEqual(str(refused.exception).splitlines(),
                             ["problems/two words: the task name 'two words' holds a blank: a "
                              "task's name is one word"])

    def test_groups_that_cannot_be_judged_are_refused_on_their_line(self):
        cases = [
            ("5 1-2\n10 2\n", ["answers/easy.groups line 2: test 2 is in the group of line 1"]),
            ("5 1-3\n", ["answers/easy.groups line 1: '1-3' is not among the tests 1 to 2"]),
            ("5 0\n", ["'0' is not among the tests"]),
            ("five 1\n", ["answers/easy.groups line 1: expected MARKS TEST..."]),
            ("5\n", ["expected MARKS TEST..."]),
            ("5 1-x\n", ["'1-x' is neither a test nor FIRST-LAST"]),
        ]
        for groups, lines in cases:
            with self.subTest(groups=groups), tempfile.TemporaryDirectory() as folder:
                contest_folder(folder, "easy 1 1\n")
                write(os.path.join(folder, "answers", "easy.groups"), groups)
                with self.assertRaises(ContestError) as refused:
                    read_contest(folder)
                said = str(refused.exception).splitlines()
                self.assertEqual(len(said), len(lines), said)
                for line, expected in zip(said, lines):
                    self.assertIn(expected, line)

    def test_a_languages_table_that_cannot_be_used_is_refused_on_its_line(self):
        cases = [
            ("c | .c | gcc\n", "languages line 1: expected NAME | EXTENSIONS | COMPILE | RUN"),
            ("my c | .c | - | x\n", "languages line 1: the language name 'my c' is empty"),
            ("cc | c | - | x\n", "languages line 1: the extensions 'c' are not .EXT,.EXT"),
            ("# mine\ncc | .x | 'gcc | x\n", "languages line 2: the compile command"),
            ("cc | .x | - | \n", "languages line 1: the run command '' is empty"),
            ("cc | .c | - | x\n", "languages: .c is an extension of both c and cc"),
        ]
        for table, expected in cases:
            with self.subTest(table=table), tempfile.TemporaryDirectory() as folder:
                contest_folder(folder, "easy 1 1\n")
                write(os.path.join(folder, "languages"), table)
                with self.assertRaises(ContestError) as refused:
                    read_contest(folder)
                said = str(refused.exception).splitlines()
                self.assertEqual(len(said), 1, said)
                self.assertIn(expected, said[0])

    def test_tasks_beyond_the_scoreboard_lines_are_judged_test_by_test(self):
        # (tasks, answers, on the scoreboard's lines)
        sort_answers = ANSWERS + ("sort.r1", "ab.r1", "abc.r1")
        cases = [
            (GOOD_TASKS, ANSWERS, True),
            ("easy 1 1\nedge 1 2\n", ANSWERS, True),
            ("ab 1 1\n", sort_answers, False),
            ("abc 1 1\n", sort_answers, False),
            ("sort 1 1\neasy 1 1\n", sort_answers, False),
            ("easy 1 1\nprofit 2 1\n", ANSWERS, False),
            ("easy 1 1\nbest 1 1\n", ANSWERS, False),
            ("easy 1 128\n", ANSWERS, False),
            ("easy 1 127\n", ANSWERS, True),
            ("easy 1.5 1\n", ANSWERS, True),
        ]
        for tasks, answers, on_lines in cases:
            with self.subTest(tasks=tasks), tempfile.TemporaryDirectory() as folder:
                contest = read_contest(contest_folder(folder, tasks, answers))
                self.assertEqual(contest.on_scoreboard_lines, on_lines)
                self.assertEqual([task.name for task in contest.tasks],
                                 [line.split()[0] for line in tasks.splitlines() if line])
        with tempfile.TemporaryDirectory() as folder:
            contest_folder(folder, "easy 1 1\n")
            write(os.path.join(folder, "answers", "easy.groups"), "# two tests, one group\n7 1 2\n")
            contest = read_contest(folder)
            self.assertFalse(contest.on_scoreboard_lines)
            self.assertEqual(contest.tasks[0].groups, ((7, (1, 2)),))

    def test_seconds_with_a_decimal_point_are_cpu_time_below_a_wall_limit(self):
        # (SECONDS and settings, CPU ms, wall ms, the runner's whole seconds, answer)
        cases = [
            ("2", 0, 0, "2", "file"),
            ("1.5", 1500, 4000, "4", "file"),
            ("0.5 answer=stdout", 500, 2000, "2", "stdout"),
            ("0.25 wall=0.75", 250, 750, "1", "file"),
            ("1.0 answer=file wall=2.5", 1000, 2500, "3", "file"),
        ]
        for columns, cpu_ms, wall_ms, seconds, answer in cases:
            with self.subTest(columns=columns), tempfile.TemporaryDirectory() as folder:
                first, *rest = columns.split()
                contest = read_contest(contest_folder(folder, " ".join(["easy", first, "1"] + rest)
                                                      + "\n"))
                task = contest.tasks[0]
                self.assertEqual((task.cpu_ms, task.wall_ms, task.seconds, task.answer),
                                 (cpu_ms, wall_ms, seconds, answer))

    def test_a_program_that_cannot_run_is_named_and_judged_as_not_submitted(self):
        with tempfile.TemporaryDirectory() as folder:
            contest_folder(folder, "easy 1 1\nedge 1 2\n", contestants=())
            # A language whose compiler is not there: its sources are not submitted.
            write(os.path.join(folder, "languages"),
                  "rust | .rs | /nowhere/rustc -o {binary} {source} | {binary}\n")
            programs = {
                ("ok", "easy.py"): ("#!/usr/bin/python3\n", 0o755),
                ("ok", "edge"): ("\x7fELF...", 0o755),
                ("late", "edge"): ("#!/bin/sh\n", 0o644),
                ("source", "easy.rs"): ("fn main() {}\n", 0o644),
                ("source", "easy.txt"): ("not a program\n", 0o644),
                ("ok", "edge.c"): ("int main(void) { return 0; }\n", 0o644),
                ("only", "easy.txt"): ("not a program\n", 0o644),
                ("source", "edge"): ("echo no #! line\n", 0o755),
            }
            for (name, program), (text, mode) in programs.items():
                write(os.path.join(folder, "contestants", name, program), text, mode)
            contest = read_contest(folder)
        self.assertEqual(contest.contestants, ("late", "ok", "only", "source"))
        self.assertEqual(contest.notes, (
            "contestants/late/easy: no program: judged as not submitted",
            "contestants/late/edge: not executable: judged as not submitted",
            "contestants/only/easy: no program, only easy.txt (of no language of the table): "
            "judged as not submitted",
            "contestants/only/edge: no program: judged as not submitted",
            "contestants/source/easy.rs: language rust: /nowhere/rustc is not installed: "
            "judged as not submitted",
            "contestants/source/edge: neither starts with #! nor is a program file: judged as "
            "not submitted"))
        self.assertFalse(any(re.search(r"/ok/", note) for note in contest.notes))


if __name__ == "__main__":
    unittest.main()
