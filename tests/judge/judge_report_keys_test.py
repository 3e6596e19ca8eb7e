"""The report keys as hourvane-judge reads them from the header that names them for the
programs that write the reports: every key of the header, and only those, in the tables; and
no reader or writer in any language that names a key as a literal of its own, so that a key
renamed in the header is renamed for all of them."""

import ast
import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "judge"))

from hourvane_judge import report_keys, tables  # noqa: E402

PACKAGE = os.path.join(ROOT, "judge", "hourvane_judge")
HELPERS = os.path.join(ROOT, "judge", "job_helpers")
# The modules that read reports; any other that takes the keys or reads a report is one too.
READERS = ("reports.py", "outcomes.py", "page.py", "tables.py", "package_verify.py", "judge_run.py")


def key_literals(tree, keys):
    """(line, key) of every string literal in TREE that equals one of KEYS where a key is read
    from a report: REPORT.get("key"), REPORT["key"], "key" in REPORT, KEYS.append("key"), a
    report made anew {"key": value}, and a tuple or list of keys ("key", ...)."""
    found = []

    def literal(node):
        return isinstance(node, ast.Constant) and isinstance(node.value, str) and node.value in keys

    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) \
                and node.func.attr in ("get", "append") and node.args and literal(node.args[0]):
            found.append((node.lineno, node.args[0].value))
        elif isinstance(node, ast.Subscript) and literal(node.slice):
            found.append((node.lineno, node.slice.value))
        elif isinstance(node, ast.Compare) and literal(node.left) \
                and any(isinstance(op, (ast.In, ast.NotIn)) for op in node.ops):
            found.append((node.lineno, node.left.value))
        elif isinstance(node, ast.Dict):
            found += [(node.lineno, key.value) for key in node.keys if key is not None and literal(key)]
        elif isinstance(node, (ast.Tuple, ast.List)) and node.elts \
                and all(literal(element) for element in node.elts):
            found += [(node.lineno, element.value) for element in node.elts]
    return found


class ReportKeys(unittest.TestCase):
    def test_every_key_the_header_names_is_read_and_the_tables_read_no_other(self):
        with open(os.path.join(ROOT, "reports", "report_keys.h"), encoding="utf-8") as header:
            named = re.findall(r'^inline constexpr char ([A-Z_]+)\[\] = "([a-z-]+)";$', header.read(), re.M)
        read = report_keys.read()
        self.assertEqual(read, dict(named))
        self.assertEqual(report_keys.KEYS.TIME_WALL, "time-wall")
        self.assertEqual(report_keys.KEYS.CHECKER_VERDICT, "checker-verdict")
        keys = {key for _, source, key in tables.RESULTS_COLUMNS if source in ("run", "test")}
        self.assertLessEqual(keys, set(read.values()))

    def test_the_writers_use_the_header_for_every_key(self):
        # No key literal left in the writers' report_add calls.
        for name in ("run_report.cpp", "test_report.cpp", "report_file.cpp"):
            with open(os.path.join(ROOT, "reports", name), encoding="utf-8") as source:
                literals = re.findall(r'report_add\w*\("', source.read())
            with self.subTest(file=name):
                self.assertEqual(literals, [])

    def test_the_job_helpers_read_and_write_every_key_from_the_header(self):
        # A key read back from a report as a literal of the helper's own (any literal: a key
        # the header does not name is one renamed on one side), or written into one ("key:").
        keys = set(report_keys.read().values())
        read = re.compile(r'(?:value_in_report|report_value)\([^;]*?,\s*"([^"]*)"')
        written = re.compile(r'(?:"|\\n)([a-z-]+):')
        for name in sorted(os.listdir(HELPERS)):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(HELPERS, name), encoding="utf-8") as source:
                text = source.read()
            with self.subTest(file=name):
                self.assertEqual(read.findall(text) + [key for key in written.findall(text) if key in keys], [])

    def test_the_python_readers_read_every_key_from_the_header(self):
        keys = set(report_keys.read().values())
        used = set()
        for name in sorted(os.listdir(PACKAGE)):
            if not name.endswith(".py"):
                continue
            with open(os.path.join(PACKAGE, name), encoding="utf-8") as source:
                text = source.read()
            if name not in READERS and not re.search(r"\bKEYS\b|\bread_report\b", text):
                continue
            tree = ast.parse(text, name)
            used |= {node.attr for node in ast.walk(tree) if isinstance(node, ast.Attribute)
                     and isinstance(node.value, ast.Name) and node.value.id == "KEYS"}
            with self.subTest(file=name):
                self.assertEqual(key_literals(tree, keys), [])
        # A constant renamed in the header only is named here, not at the first report read.
        self.assertEqual(used - set(report_keys.read()), set())
        self.assertIn("STATUS", used)


if __name__ == "__main__":
    unittest.main()
