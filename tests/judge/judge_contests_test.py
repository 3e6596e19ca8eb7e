"""Contests beyond the scoreboard's three lines, judged by the installed hourvane-judge: five
tasks with names of any letters, a task whose marks pass 255, answers on standard output, and
the standings summing the tasks in the tasks file's order.
Usage: judge_contests_test.py BUILD_DIR"""

import os
import sys
import tempfile
import unittest

from judge_test_support import install, judge, read_csv, read_text

BUILD = sys.argv.pop(1)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as output:
        output.write(data)
    os.chmod(path, mode)


def answering(task, answers, where):
    """A shell program that answers test N with ANSWERS[N] (a missing one: "wrong"), into
    TASK.res or onto its standard output."""
    cases = "".join(f"    {number}) answer='{answer}' ;;\n" for number, answer in answers.items())
    target = "" if where == "stdout" else f" > '{task}.res'"
    return ("#!/bin/sh\nread number\nanswer=wrong\ncase $number in\n" + cases + "esac\n"
            + f"printf '%s\\r\\n' \"$answer\"{target}\n")


# (tasks file line, tests): the answer of test N is "N-NAME". Five tasks, none of whose third
# letters chooses a scoreboard line, one with MARK 100 on 3 tests.
TASKS = (("sort 1 1", 2), ("x 1 2 - - answer=stdout", 3), ("Mix 1 100", 3),
         ("graph 1 3", 1), ("lis 1 5 - lines answer=stdout", 2))


def answer(name, test):
    return f"{test}-{name}"


def five_tasks(folder):
    write(os.path.join(folder, "tasks"), "".join(line + "\n" for line, _ in TASKS))
    for line, tests in TASKS:
        name = line.split()[0]
        for test in range(1, tests + 1):
            write(os.path.join(folder, "answers", f"{name}.r{test}"), answer(name, test) + "\r\n")
            write(os.path.join(folder, "inputs", f"{name}.i{test}"), f"{test}\n")
    # all: every answer right; some: the first test of each task wrong, nothing for graph.
    for contestant, wrong_first in (("all", False), ("some", True)):
        for line, tests in TASKS:
            name, where = line.split()[0], "stdout" if "answer=stdout" in line else "file"
            if contestant == "some" and name == "graph":
                continue
            answers = {test: answer(name, test) for test in range(1, tests + 1)
                       if not (wrong_first and test == 1)}
            write(os.path.join(folder, "contestants", contestant, name),
                  answering(name, answers, where), 0o755)


class Contests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.TemporaryDirectory()
        cls.command = install(BUILD, cls.prefix.name)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.cleanup()

    def test_five_tasks_of_any_names_and_marks_are_judged_and_summed_in_their_order(self):
        with tempfile.TemporaryDirectory() as folder:
            five_tasks(folder)
            done = judge(self.command, folder, "--jobs", "2")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(read_text(os.path.join(folder, "results", "standings.csv")),
                             "contestant,sort,x,Mix,graph,lis,sum,rank\r\n"
                             "all,2,6,300,3,10,321,1\r\n"
                             "some,1,4,200,0,5,210,2\r\n")
            rows = read_csv(os.path.join(folder, "results", "results.csv"))
            header = rows[0]
            got = [(row[0], row[1], row[2], row[header.index("verdict")],
                    row[header.index("points")]) for row in rows[1:]]
            expected = []
            for contestant in ("all", "some"):
                for line, tests in TASKS:
                    name, mark = line.split()[0], line.split()[2]
                    for test in range(1, tests + 1):
                        right = contestant == "all" or (test != 1 and name != "graph")
                        verdict = ("passed" if right else "missing-output" if name == "graph"
                                   else "failed")
                        expected.append((contestant, name, str(test), verdict,
                                         mark if right else "0"))
            self.assertEqual(got, expected)
            # The page shows each task's own total, the sum, and no scoreboard line.
            page = read_text(os.path.join(folder, "results", "standings.html"))
            self.assertIn('<span class="total">300</span>', page)
            self.assertIn('data-label="sum">321<', page)
            # An answer on standard output is kept as the output of its test.
            self.assertEqual(read_text(os.path.join(folder, "results", "work", "all", "outputs",
                                                    "x.2.res")), "2-x\r\n")
            self.assertFalse(os.path.exists(os.path.join(folder, "results", "work", "all",
                                                         "TEMP")))
            # No run wrote on its standard error: nothing of it is kept, not even an empty file.
            self.assertEqual(sorted(name for name in os.listdir(os.path.join(
                folder, "results", "work", "all", "outputs")) if not name.endswith(".res")), [])

    def test_an_output_is_bounded_by_the_output_limit_whether_or_not_the_program_ignores_it(self):
        python_flood = ("#!/usr/bin/python3\nimport sys\nout = {}\n"
                        "while True:\n    out.write('1' * 4096)\n    out.flush()\n")
        # contestant: (its program for flood, on standard output, and for spill, into
        # spill.res), and what each test's run and outcome are.
        cases = {
            # Ended by the limit's signal.
            "shell": ("#!/bin/sh\nexec yes 1\n", "#!/bin/sh\nexec yes 1 > spill.res\n",
                      ("SG", "OLE"), ("SG", "OLE")),
            # Python ignores the signal: the write it is refused fails it.
            "python": (python_flood.format("sys.stdout"),
                       python_flood.format("open('spill.res', 'w')"), ("RE", "OLE"), ("RE", "OLE")),
            # A failure short of the limit is a runtime error still.
            "failing": ("#!/usr/bin/python3\nprint(1)\nraise SystemExit(3)\n",
                        "#!/bin/sh\necho 1 > spill.res; exit 3\n", ("RE", "RTE"), ("RE", "RTE")),
        }
        with tempfile.TemporaryDirectory() as folder:
            write(os.path.join(folder, "tasks"), "flood 1 1 - - answer=stdout\nspill 1 1\n")
            for task in ("flood", "spill"):
                write(os.path.join(folder, "answers", f"{task}.r1"), "1\r\n")
            for contestant, (flood, spill, _, _) in cases.items():
                write(os.path.join(folder, "contestants", contestant, "flood"), flood, 0o755)
                write(os.path.join(folder, "contestants", contestant, "spill"), spill, 0o755)
            environment = dict(os.environ, HOURVANE_OUTPUT="64")
            done = judge(self.command, folder, environment=environment)
            self.assertEqual(done.returncode, 0, done.stderr)
            rows = read_csv(os.path.join(folder, "results", "results.csv"))
            got = {(row[0], row[1]): dict(zip(rows[0], row)) for row in rows[1:]}
            for contestant, (_, _, flood, spill) in cases.items():
                for task, (status, outcome) in (("flood", flood), ("spill", spill)):
                    with self.subTest(contestant=contestant, task=task):
                        fields = got[(contestant, task)]
                        self.assertEqual((fields["status"], fields["outcome"], fields["points"]),
                                         (status, outcome, "0"))
                        if outcome == "OLE":
                            kept = os.path.join(folder, "results", "work", contestant,
                                                "outputs", f"{task}.1.res")
                            self.assertEqual(os.path.getsize(kept), 64 * 1024)

if __name__ == "__main__":
    unittest.main()
