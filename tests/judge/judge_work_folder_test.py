"""The work folder's names, given once in judge/work-folder: the helpers' header is made of it,
the scorer's and the runner's own names in it are theirs, and no reader or writer in any of the
three languages names a file or folder of the work folder as a literal of its own, so that a
name changed there is changed for all of them. Usage: judge_work_folder_test.py [HEADER], HEADER
the build's work_folder_names.h."""

import ast
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "judge"))

from hourvane_judge import work_folder  # noqa: E402

HEADER = sys.argv.pop(1) if len(sys.argv) > 1 else None
PACKAGE = os.path.join(ROOT, "judge", "hourvane_judge")
HELPERS = os.path.join(ROOT, "judge", "job_helpers")
NAMES = work_folder.read()
# The work folder's own folders and files, and the endings of the files it holds per test. (The
# run folder's name, "run", is also the system's /run: a helper's path "/run" alone is its.)
FOLDERS = {name.split("/")[0] for key, name in NAMES.items() if key != "run-folder"}
ENDINGS = {re.sub(r"^.*\}", "", name) for name in NAMES.values() if "}" in name}
# Endings that also name files of other folders: the scorer's input TASK.res where it scores,
# and the run's standard error .stderr in the run folder.
SHARED_ENDINGS = {".res", ".stderr"}
# Folders of other places that share a name with one of the work folder's: the source tree's
# reports/ (report_keys.py finds the header there) and a package check's validator build.
OTHER_FOLDERS = {"reports", "validator"}
OTHER_PLACES = {"report_keys.py", "package_verify.py"}


def work_literal(text):
    """Whether TEXT, a literal, names a file or folder of the work folder itself."""
    parts = text.split("/")
    return (len(parts) > 1 and any(part in FOLDERS for part in parts)) \
        or text in ENDINGS - SHARED_ENDINGS


class Description(unittest.TestCase):
    def test_every_name_is_a_relative_path_with_a_task_and_a_test_at_most(self):
        for key, name in NAMES.items():
            with self.subTest(key=key):
                self.assertFalse(name.startswith("/"))
                self.assertNotIn("..", name.split("/"))
                self.assertEqual(set(re.findall(r"\{([^}]*)\}", name)) - {"task", "test"}, set())
        self.assertEqual(work_folder.path("/w", work_folder.NAMES.RUN_REPORT, "sum {test}", 3),
                         "/w/reports/sum {test}.3.run")

    def test_a_line_that_is_no_name_is_refused(self):
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"work-folder-{os.getpid()}")
        for line in ("reports", "reports two words", 'reports "quoted"', "Reports reports"):
            with self.subTest(line=line):
                with open(path, "w", encoding="utf-8") as description:
                    description.write(f"# a comment\n\n{line}\n")
                try:
                    with self.assertRaises(ValueError):
                        work_folder.read(path)
                finally:
                    os.remove(path)

    @unittest.skipIf(HEADER is None, "no build header named")
    def test_the_helpers_header_is_made_of_the_description(self):
        with open(HEADER, encoding="utf-8") as header:
            made = re.findall(r'^inline constexpr char ([A-Z0-9_]+)\[\] = "([^"]*)";$', header.read(), re.M)
        self.assertEqual(dict(made), {work_folder.attribute(key): name for key, name in NAMES.items()})

    def test_the_scorer_and_the_runner_name_their_files_as_the_description_does(self):
        for source, constant, key in (("scorer/scoreboard.cpp", "SCOREBOARD_NAME", "scoreboard"),
                                      ("runner/run_log.cpp", "RUN_LOG_NAME", "run-log")):
            with open(os.path.join(ROOT, source), encoding="utf-8") as text:
                named = re.search(rf'\b{constant}\[\] = "([^"]*)";', text.read())
            with self.subTest(source=source):
                self.assertEqual(named[1], NAMES[key])


class Readers(unittest.TestCase):
    def test_the_helpers_take_every_name_from_the_header(self):
        for name in sorted(os.listdir(HELPERS)):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(HELPERS, name), encoding="utf-8") as source:
                code = re.sub(r"//.*|^#include .*", "", source.read(), flags=re.M)
            literals = re.findall(r'"((?:[^"\\]|\\.)*)"', code)
            with self.subTest(file=name):
                self.assertEqual([text for text in literals
                                  if work_literal(text) or text == "/" + NAMES["run-folder"]], [])

    def test_the_job_takes_every_name_from_the_description(self):
        # Every path into the work folder goes through a name work_names read.
        with open(os.path.join(ROOT, "judge", "judge_contestant.sh"), encoding="utf-8") as job:
            code = [line for line in job.read().splitlines() if not line.lstrip().startswith("#")]
        self.assertEqual([line for line in code if re.search(r'\$(work|run_root)/[^$]', line)], [])
        self.assertTrue(any('"$work/$not_judged"' in line for line in code))

    def test_hourvane_judge_takes_every_name_from_the_description(self):
        used = set()
        for name in sorted(os.listdir(PACKAGE)):
            if not name.endswith(".py"):
                continue
            with open(os.path.join(PACKAGE, name), encoding="utf-8") as source:
                tree = ast.parse(source.read(), name)
            used |= {node.attr for node in ast.walk(tree) if isinstance(node, ast.Attribute)
                     and isinstance(node.value, ast.Name) and node.value.id == "NAMES"}
            found = []
            for node in ast.walk(tree):
                if isinstance(node, ast.Call) and getattr(node.func, "attr", "") == "join":
                    # os.path.join(WORK, "reports", ...): a folder of the work folder's own.
                    found += [arg.value for arg in node.args[1:] if isinstance(arg, ast.Constant)
                              and isinstance(arg.value, str) and arg.value in FOLDERS
                              and not (arg.value in OTHER_FOLDERS and name in OTHER_PLACES)]
                elif isinstance(node, ast.Constant) and isinstance(node.value, str) \
                        and work_literal(node.value):
                    found.append(node.value)
                elif isinstance(node, ast.JoinedStr):
                    found += [part.value for part in node.values if isinstance(part, ast.Constant)
                              and part.value in ENDINGS - SHARED_ENDINGS]
            with self.subTest(file=name):
                self.assertEqual(found, [])
        # A name renamed in the description alone is named here, not when a contest is judged.
        self.assertEqual(used - set(vars(work_folder.NAMES)), set())
        self.assertIn("NOT_JUDGED", used)


if __name__ == "__main__":
    unittest.main()
