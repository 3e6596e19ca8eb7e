"""The pages of the judged example contest in a real browser: headless Chromium dumps the DOM
of standings.html and standings-public.html (one row per contestant, one cell per test with its
outcome's class), logs no console message, and takes screenshots 1100 and 380 pixels wide, of a
test's run opened by its address, and of a contestant's page; the standings printed to PDF
hold every row and column on one A4 page, made a PNG by pdftoppm. The public page holds no
answer's bytes, in any form the reports quote them. Images are kept in BUILD_DIR/artefacts/.
Skipped (77) where chromium or pdftoppm is not on PATH.
Usage: judge_page_browser_test.py BUILD_DIR"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from html import escape
from html.parser import HTMLParser

from judge_test_support import EXAMPLE, EXPECTED_RESULTS, install, judge

BUILD = sys.argv.pop(1)
SKIP = 77
CHROMIUM = shutil.which("chromium")
PDFTOPPM = shutil.which("pdftoppm")
ARTEFACTS = os.path.join(BUILD, "artefacts")
PNG = b"\x89PNG\r\n\x1a\n"


def expected_class(status, verdict, points):
    by_status = {"TO": "time-limit", "RE": "runtime-error", "SG": "runtime-error",
                 "XX": "not-started"}.get(status)
    if by_status:
        return by_status
    if verdict in ("passed", "missing-output"):
        return verdict
    return "partial" if points != "0" else "wrong"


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


def c_escaped(data):
    """The bytes as the reports quote them."""
    names = {13: "\\r", 10: "\\n", 9: "\\t", 92: "\\\\", 34: '\\"'}
    return "".join(names.get(byte) or (chr(byte) if 32 <= byte < 127 else f"\\x{byte:02x}")
                   for byte in data)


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
        cls.public = os.path.join(cls.results, "standings-public.html")
        os.makedirs(ARTEFACTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def screenshot(self, name, page, size):
        path = os.path.join(ARTEFACTS, name)
        if os.path.exists(path):
            os.remove(path)
        _, log = browser(page, f"--screenshot={path}", f"--window-size={size}",
                         "--hide-scrollbars")
        with open(path, "rb") as image:
            self.assertEqual(image.read(8), PNG)
        self.assertGreater(os.path.getsize(path), 5000)
        self.assertEqual(console_messages(log), [])

    def test_dumped_dom_holds_a_row_per_contestant_and_a_cell_per_test(self):
        expected = {}
        for contestant, _, _, status, verdict, _, points in EXPECTED_RESULTS:
            expected.setdefault(contestant, []).append(expected_class(status, verdict, points))
        for page in (self.page, self.public):
            with self.subTest(page=os.path.basename(page)):
                dom, log = browser(page, "--dump-dom")
                parser = StandingsRows()
                parser.feed(dom)
                self.assertEqual([tuple(row) for row in parser.rows],
                                 [(name, expected[name]) for name in ("right", "mixed", "late")])
                self.assertEqual(console_messages(log), [])
                self.assertIn("partial", expected["mixed"])
                self.assertRegex(dom, r"<title>contest: (public )?standings, judged ")

    def test_the_public_page_holds_no_bytes_of_any_answer(self):
        with open(self.public, encoding="utf-8") as page:
            public = page.read()
        with open(self.page, encoding="utf-8") as page:
            private = page.read()
        answers = sorted(glob.glob(os.path.join(EXAMPLE, "answers", "*")))
        self.assertGreater(len(answers), 10)
        quoted_in_private = 0
        for path in answers:
            with open(path, "rb") as answer:
                data = answer.read()
            forms = {c_escaped(data), escape(c_escaped(data)), data.decode("latin-1"),
                     escape(data.decode("latin-1"))}
            with self.subTest(answer=os.path.basename(path)):
                for form in forms:
                    self.assertFalse(form in public, f"{form!r} is on the public page")
            # The standings page quotes where a wrong answer differs: the check can fail.
            quoted_in_private += any(form in private for form in forms)
        self.assertGreater(quoted_in_private, 0)
        self.assertEqual(re.findall(r"expected|found|href|<script|\ssrc=", public), [])

    def test_the_console_check_sees_what_the_page_may_not_do(self):
        # The same page made to fetch an image: its policy blocks it, and says so.
        with open(self.page, encoding="utf-8") as page:
            fetching = page.read().replace("<body>", '<body><img src="missing.png">')
        copy = os.path.join(self.results, "fetching.html")
        with open(copy, "w", encoding="utf-8") as page:
            page.write(fetching)
        _, log = browser(copy, "--dump-dom")
        self.assertTrue(any("Content Security Policy" in line for line in console_messages(log)))

    def test_screenshots_wide_narrow_a_run_opened_and_a_contestant(self):
        self.screenshot("standings-wide.png", self.page, "1100,560")
        self.screenshot("standings-narrow.png", self.page, "380,900")
        self.screenshot("standings-public-narrow.png", self.public, "380,900")
        # The address of a cell opens it as a click or keyboard focus does.
        self.screenshot("standings-run-opened.png", self.page + "#mixed.edge.2", "1100,560")
        self.screenshot("standings-run-opened-narrow.png", self.page + "#mixed.profit.2",
                        "380,900")
        self.screenshot("contestant-mixed.png",
                        os.path.join(self.results, "contestant-mixed.html"), "1100,900")

    def test_printed_on_one_a4_page_with_every_row_and_column(self):
        pdf = os.path.join(ARTEFACTS, "standings-printed.pdf")
        for old in glob.glob(os.path.join(ARTEFACTS, "standings-printed*")):
            os.remove(old)
        browser(self.page, f"--print-to-pdf={pdf}", "--no-pdf-header-footer")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True,
                              check=True).stdout
        # One page, A4.
        self.assertRegex(info, r"Pages:\s+1\n")
        self.assertRegex(info, r"Page size:.*\(A4\)")
        subprocess.run([PDFTOPPM, "-png", "-r", "80", pdf,
                        os.path.join(ARTEFACTS, "standings-printed")], check=True)
        with open(os.path.join(ARTEFACTS, "standings-printed-1.png"), "rb") as image:
            self.assertEqual(image.read(8), PNG)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                              text=True, check=True).stdout
        # Nothing cut: the last column's heading and every contestant's sum are printed.
        for word in ("Rank", "Contestant", "profit", "easy", "edge", "Sum", "right", "mixed",
                     "late", "25", "10", "missing output"):
            self.assertIn(word, text)
        rows = [line.split() for line in text.splitlines() if re.match(r"\s*[0-9]+\s+[a-z]", line)]
        self.assertEqual([(row[1], row[-1]) for row in rows],
                         [("right", "25"), ("mixed", "10"), ("late", "0")])


if __name__ == "__main__":
    if CHROMIUM is None or PDFTOPPM is None:
        print("skipped: chromium or pdftoppm is not on PATH (Debian: chromium, poppler-utils)",
              file=sys.stderr)
        sys.exit(SKIP)
    unittest.main()
