"""Checkers of the tasks file's fifth column, judged by the installed hourvane-judge on two
contests written here: one with a task per built-in checker (lines, tokens, float:EPS), one
with a checker program of the contest's own that accepts, rejects (1), finds a presentation
error (2) and fails (3). Every column of results.csv that a checker touches, per test; the
outputs kept; and a failing checker stops its contestant's judging, loudly.
Usage: judge_checkers_test.py BUILD_DIR"""

import os
import sys
import tempfile
import unittest

from judge_test_support import install, judge, read_csv

BUILD = sys.argv.pop(1)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as output:
        output.write(data.encode("latin-1") if isinstance(data, str) else data)
    os.chmod(path, mode)


def program_writing(task, outputs):
    """A contestant's program for TASK: for the test number on its standard input, the bytes
    of OUTPUTS[number] into TASK.res; None for no output, "sleep" to run over its limit."""
    cases = []
    for number, output in outputs.items():
        if output is None:
            action = "exit 0"
        elif output == "sleep":
            action = f"printf 1 > {task}.res; sleep 5"
        else:
            escaped = "".join(f"\\{ord(byte):03o}" for byte in output)
            action = f"printf '{escaped}' > {task}.res"
        cases.append(f"    {number}) {action} ;;\n")
    return "#!/bin/sh\nread number\ncase $number in\n" + "".join(cases) + "esac\n"


def contest_of(folder, tasks, contestants, files=()):
    """TASKS: (line of the tasks file, {test: answer}); CONTESTANTS: {name: {task: outputs}}."""
    write(os.path.join(folder, "tasks"), "".join(line + "\n" for line, _ in tasks))
    for line, answers in tasks:
        name = line.split()[0]
        for test, answer in answers.items():
            write(os.path.join(folder, "answers", f"{name}.r{test}"), answer)
            write(os.path.join(folder, "inputs", f"{name}.i{test}"), f"{test}\n")
    for contestant, programs in contestants.items():
        for task, outputs in programs.items():
            write(os.path.join(folder, "contestants", contestant, task),
                  program_writing(task, outputs), 0o755)
    for path, text, mode in files:
        write(os.path.join(folder, path), text, mode)


# (task, test, answer, output, verdict, points, checker_verdict, checker_message)
BUILT_IN = [
    ("flow", 1, "1 2\r\n3\r\n", "1 2\n3", "passed", "1", "accepted", "ok 2 lines"),
    ("flow", 2, "1 2\r\n3\r\n", "1 2  \r\n3\r\n\r\n", "passed", "1", "accepted", "ok 2 lines"),
    ("flow", 3, "1 2\r\n3\r\n", "1  2\r\n3\r\n", "failed", "0", "wrong-answer",
     'wrong answer line 1: expected "1 2" found "1  2"'),
    # A run that is not OK is never checked: its output is kept, and judged as none.
    ("flow", 4, "1\r\n", "sleep", "missing-output", "0", "", ""),
    ("flow", 5, "1\r\n", None, "missing-output", "0", "", ""),
    ("rise", 1, "1 2\r\n", "1\n\n2", "passed", "1", "accepted", "ok 2 tokens"),
    ("rise", 2, "1 2\r\n", "1 3", "failed", "0", "wrong-answer",
     'wrong answer token 2: expected "2" found "3"'),
    ("sign", 1, "0.3\r\n", "0.30000000000000004\n", "passed", "1", "accepted", "ok 1 token"),
    ("sign", 2, "x 0.3\r\n", "x 0.31", "failed", "0", "wrong-answer",
     'wrong answer token 2: expected "0.3" found "0.31" (differs by 0.01, more than 1e-06)'),
    # The answer's first byte is the byte a rejected output's stand-in would otherwise be.
    ("sign", 3, "x\r\n", "y", "failed", "0", "wrong-answer",
     'wrong answer token 1: expected "x" found "y"'),
]

# The contest's own checker: the verdict the output asks for, with the input and the answer's
# first line in its words, so that the test sees the three files reached it in order.
CHECKER = """#!/bin/sh
[ $# -eq 3 ] || { echo "fail: $# arguments"; exit 3; }
words="input $(cat "$1"), answer $(head -n 1 "$3" | tr -d '\\r')"
case $(cat "$2") in
    ok) echo "ok $words" >&2; exit 0 ;;
    wa) echo "wrong answer $words"; exit 1 ;;
    pe) printf 'presentation error %s\\r\\nmore words\\n' "$words" >&2; exit 2 ;;
    *) echo "fail: cannot judge $(cat "$2")" >&2; exit 3 ;;
esac
"""

OWN = [
    ("prog", 1, "7\r\n", "ok", "passed", "2", "accepted", "ok input 1, answer 7"),
    ("prog", 2, "7\r\n", "wa", "failed", "0", "wrong-answer", "wrong answer input 2, answer 7"),
    ("prog", 3, "7\r\n", "pe", "failed", "0", "presentation-error",
     "presentation error input 3, answer 7"),
    # The task beside it is judged exactly: no checker, and the scorer's place of difference.
    ("east", 1, "5\r\n", "5\r\n", "passed", "1", "", ""),
    ("east", 2, "5\r\n", "6\r\n", "failed", "0", "", ""),
]


def tasks_of(rows, lines):
    answers = {}
    for task, test, answer, *_ in rows:
        answers.setdefault(task, {})[test] = answer
    return [(lines[task], answers[task]) for task in lines]


def outputs_of(rows):
    outputs = {}
    for task, test, _, output, *_ in rows:
        outputs.setdefault(task, {})[test] = output
    return outputs


class Checkers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.command = install(BUILD, os.path.join(cls.folder.name, "prefix"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def judged(self, name, rows, lines, contestants, files=()):
        contest = os.path.join(self.folder.name, name)
        contest_of(contest, tasks_of(rows, lines), contestants, files)
        results = os.path.join(self.folder.name, name + "-results")
        return judge(self.command, contest, "--jobs", "2", "--results", results), results

    def check_rows(self, results, contestant, expected):
        rows = read_csv(os.path.join(results, "results.csv"))
        header = rows[0]
        found = [dict(zip(header, row)) for row in rows[1:] if row[0] == contestant]
        self.assertEqual(len(found), len(expected))
        for row, (task, test, _, output, verdict, points, checker_verdict, words) in zip(
                found, expected):
            with self.subTest(task=task, test=test):
                self.assertEqual((row["task"], row["test"]), (task, str(test)))
                self.assertEqual((row["verdict"], row["points"], row["checker_verdict"],
                                  row["checker_message"]),
                                 (verdict, points, checker_verdict, words))
                if checker_verdict:
                    # The scorer compared a stand-in: where it differs tells nothing.
                    self.assertEqual((row["offset"], row["line"], row["column"]), ("", "", ""))
                kept = os.path.join(results, "work", contestant, "outputs", f"{task}.{test}.res")
                if output is None:
                    self.assertFalse(os.path.exists(kept))
                else:
                    with open(kept, "rb") as kept_file:
                        self.assertEqual(kept_file.read(),
                                         b"1" if output == "sleep" else output.encode("latin-1"))
        return found

    def test_the_built_in_checkers_judge_what_exact_comparison_fails(self):
        lines = {"flow": "flow 1 1 - lines", "rise": "rise 1 1 - tokens",
                 "sign": "sign 1 1 - float:1e-6"}
        run, results = self.judged("built-in", BUILT_IN, lines, {"a": outputs_of(BUILT_IN)})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.check_rows(results, "a", BUILT_IN)
        # Said as it goes, without a terminal: the contestant judged, then the whole run.
        said = run.stdout.splitlines()
        self.assertEqual(said[0], "hourvane-judge: a judged: 4 points (2 1 1), 10 tests")
        self.assertRegex(said[1], r"^hourvane-judge: 1 contestant, 3 tasks, 10 tests each, "
                                  r"judged in [0-9]+\.[0-9] s: ")
        self.assertTrue(said[1].endswith(os.path.join(results, "standings.html")))
        self.assertEqual(len(said), 2)
        # The stand-ins hold the answers: none stays where the program's next run is.
        work = os.path.join(results, "work", "a")
        self.assertEqual(sorted(name for name in os.listdir(work) if name.endswith(".res")), [])

    def test_a_checker_of_the_contests_own_and_one_that_fails(self):
        lines = {"prog": "prog 1 2 - checkers/own", "east": "east 1 1"}
        # The failing checker quotes the output, escape sequences and all.
        broken = {"prog": {1: "ok", 2: "boom\x1b]0;t\x07\x1b[2J", 3: "ok"},
                  "east": {1: "5\r\n", 2: "5\r\n"}}
        run, results = self.judged("own", OWN, lines, {"a": outputs_of(OWN), "b": broken},
                                   files=[("checkers/own", CHECKER, 0o755)])
        # b's judging stops at the failed checker, named; a is judged whole.
        self.assertEqual(run.returncode, 1)
        self.assertIn("hourvane-judge: b, task prog, test 2: the checker ", run.stderr)
        # Its words reach the organiser's terminal with the control bytes shown, not obeyed.
        self.assertIn("failed (status 3): fail: cannot judge boom\\x1b]0;t\\x07\\x1b[2J",
                      run.stderr)
        self.assertNotIn("\x1b", run.stderr)
        self.assertIn("1 of 2 contestants not judged completely", run.stderr)
        self.assertEqual(run.stdout, "hourvane-judge: a judged: 3 points (2 1 0), 5 tests\n")
        rows = self.check_rows(results, "a", OWN)
        self.assertNotEqual(rows[4]["offset"], "")
        self.assertEqual([row[:4] for row in read_csv(os.path.join(results, "results.csv"))
                          if row[0] == "b"], [["b", "prog", "1", "OK"]])

    def test_a_checker_that_is_no_program_is_refused_before_anything_runs(self):
        for checker, words in (("float:x", "float:EPS needs EPS a decimal number"),
                               ("checkers/none", "none of exact, lines, tokens, float:EPS"),
                               ("../outside", "a path inside the contest folder")):
            with self.subTest(checker=checker):
                run, results = self.judged("refused", OWN[:1], {"prog": f"prog 1 1 - {checker}"},
                                           {"a": outputs_of(OWN[:1])})
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(words, run.stderr)
                self.assertFalse(os.path.exists(os.path.join(results, "work", "a")))


if __name__ == "__main__":
    unittest.main()
