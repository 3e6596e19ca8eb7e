"""The report keys as hourvane-judge reads them from the header that names them for the
programs that write the reports: every key of the header, and only those, in the tables."""

import os
import re
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "judge"))

from hourvane_judge import report_keys, tables  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
