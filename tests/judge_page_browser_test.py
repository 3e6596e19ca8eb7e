"""standings.html of the judged example contest in a real browser: headless Chromium dumps
the DOM (one row per contestant, one cell per test with its outcome's class), logs no console
message, and takes a wide and a narrow screenshot, kept in BUILD_DIR/artefacts/.
Skipped (77) where chromium is not on PATH.
Usage: judge_page_browser_test.py BUILD_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from html.parser import HTMLParser

from judge_test_support import EXAMPLE, EXPECTED_RESULTS, install, judge

BUILD = sys.argv.pop(1)
SKIP = 77
CHROMIUM = shutil.which("chromium")


def expected_class(status, verdict):
    return {"TO": "time-limit", "RE": "runtime-error", "SG": "runtime-error",
            "XX": "not-started"}.get(status) or {"passed": "passed",
                                                  "missing-output": "missing-output"}.get(
        verdict, "wrong")


def browser(page, *arguments):
    """Runs headless Chromium on the page; its standard output and its log."""
    with tempfile.TemporaryDirectory() as profile:
        line = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--user-data-dir={profile}", "--enable-logging=stderr",
                "--v=0", *arguments, "file://" + page]
        if os.geteuid() == 0:
            line.insert(1, "--no-sandbox")
        run = subprocess.run(line, capture_output=True, text=True, timeout=120,
                             stdin=subprocess.DEVNULL)
    return run.stdout, run.stderr


def console_messages(log):
    return [line for line in log.splitlines() if ":CONSOLE" in line]


class StandingsRows(HTMLParser):
    """(contestant, [class of each test cell]) per row of the standings table."""

    def __init__(self):
        super().__init__()
        self.rows, self.in_row, self.in_name = [], False, False

    def handle_starttag(self, tag, attributes):
        classes = (dict(attributes).get("class") or "").split()
        if tag == "tr" and "contestant" in classes:
            self.rows.append(["", []])
            self.in_row = True
        elif tag == "td" and "name" in classes:
            self.in_name = True
        elif tag == "span" and "test" in classes and self.in_row:
            self.rows[-1][1].append(" ".join(c for c in classes if c != "test"))

    def handle_endtag(self, tag):
        self.in_name = self.in_name and tag != "td"
        self.in_row = self.in_row and tag != "tr"

    def handle_data(self, data):
        if self.in_name:
            self.rows[-1][0] += data


class PageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        command = install(BUILD, os.path.join(cls.folder.name, "prefix"))
        cls.results = os.path.join(cls.folder.name, "results")
        run = judge(command, EXAMPLE, "--jobs", "3", "--results", cls.results)
        assert run.returncode == 0, run.stderr
        cls.page = os.path.join(cls.results, "standings.html")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_dumped_dom_holds_a_row_per_contestant_and_a_cell_per_test(self):
        dom, log = browser(self.page, "--dump-dom")
        parser = StandingsRows()
        parser.feed(dom)
        expected = {}
        for contestant, _, _, status, verdict, _, _ in EXPECTED_RESULTS:
            expected.setdefault(contestant, []).append(expected_class(status, verdict))
        self.assertEqual([tuple(row) for row in parser.rows],
                         [(name, expected[name]) for name in ("right", "mixed", "late")])
        self.assertEqual(console_messages(log), [])

    def test_the_console_check_sees_what_the_page_may_not_do(self):
        # The same page made to fetch an image: its policy blocks it, and says so.
        with open(self.page, encoding="utf-8") as page:
            fetching = page.read().replace("<body>", '<body><img src="missing.png">')
        copy = os.path.join(self.results, "fetching.html")
        with open(copy, "w", encoding="utf-8") as page:
            page.write(fetching)
        _, log = browser(copy, "--dump-dom")
        self.assertTrue(any("Content Security Policy" in line for line in console_messages(log)))

    def test_screenshots_wide_and_narrow(self):
        artefacts = os.path.join(BUILD, "artefacts")
        os.makedirs(artefacts, exist_ok=True)
        for name, size in (("standings-wide.png", "1100,560"), ("standings-narrow.png", "380,900")):
            path = os.path.join(artefacts, name)
            if os.path.exists(path):
                os.remove(path)
            _, log = browser(self.page, f"--screenshot={path}", f"--window-size={size}",
                             "--hide-scrollbars")
            with open(path, "rb") as image:
                self.assertEqual(image.read(8), b"\x89PNG\r\n\x1a\n")
            self.assertGreater(os.path.getsize(path), 5000)
            self.assertEqual(console_messages(log), [])


if __name__ == "__main__":
    if CHROMIUM is None:
        print("skipped: chromium is not on PATH (Debian: chromium)", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main()
