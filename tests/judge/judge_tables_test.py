"""hourvane-judge's tables and page, built from work folders of hand-written reports."""

import csv
import io
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge"))

from hourvane_judge.contest import Contest, Task  # noqa: E402
from hourvane_judge import reports, tables  # noqa: E402
from hourvane_judge.output_files import write_tables  # noqa: E402
from hourvane_judge.tables import shown_names  # noqa: E402

PROFIT = Task("profit", "2", "1", 1, 2)
EASY = Task("easy", "1", "1", 2, 3)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as output:
        output.write(text)


def report(**values):
    return "".join(f"{key.replace('_', '-')}:{value}\n" for key, value in values.items())


def judged(results, name, totals, tests):
    """A work folder: TEMP with these totals and, per (task, test, run, judgement), the run
    report and (unless None) the test report."""
    work = os.path.join(results, "work", name)
    write(os.path.join(work, "TEMP"), " ".join(map(str, totals)) + "\r\n\r\n\r\n\r\n")
    for task, test, run, judgement in tests:
        write(os.path.join(work, "reports", f"{task}.{test}.run"), run)
        if judgement is not None:
            write(os.path.join(work, "reports", f"{task}.{test}.test"), judgement)


OK = report(status="OK", exitcode=0, ticks=1, time="0.004", time_wall="0.051", max_rss=1520)


def passed(total, mark="1"):
    return report(verdict="passed", mark=mark, total=total)


def failed(total):
    return report(verdict="failed", mark="0", total=total, offset=4, line=2, column=1,
                  expected="-5\\r\\n", found="5\\r\\n")


class Tables(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.results = self.folder.name
        self.contest = Contest(self.results, (PROFIT, EASY), ())

    def tearDown(self):
        self.folder.cleanup()

    def read(self, name):
        with open(os.path.join(self.results, name), newline="", encoding="utf-8") as table:
            return table.read()

    def test_standings_sort_by_sum_then_name_and_ties_share_a_rank(self):
        for name, totals in (("b", (4, 6, 0)), ("a", (10, 0, 0)), ("c", (5, 0, 0)),
                             ("d", (0, 0, 10)), ("e", (0, 0, 0))):
            judged(self.results, name, totals, [])
        write_tables(self.contest, self.results)
        self.assertEqual(self.read("standings.csv"),
                         "contestant,profit,easy,slot3,sum,rank\r\n"
                         "a,10,0,0,10,1\r\nb,4,6,0,10,1\r\nd,0,0,10,10,1\r\n"
                         "c,5,0,0,5,4\r\ne,0,0,0,0,5\r\n")

    def test_a_package_is_named_as_it_names_itself_and_apart_where_two_look_alike(self):
        cases = (
            # (task name, package's own name), ...: the names the tables show
            ((("sum", "Sum of Two"), ("easy", "")), ("Sum of Two", "easy")),
            ((("a", "Sum"), ("b", "Sum")), ("Sum (a)", "Sum (b)")),
            # A package named as another task is: the package is told apart.
            ((("easy", ""), ("sum", "easy")), ("easy", "easy (sum)")),
            ((("sum", "sum"),), ("sum",)),
        )
        for tasks, shown in cases:
            with self.subTest(tasks=tasks):
                contest = Contest(self.folder.name, tuple(
                    Task(name, "1", "1", 0, 1, title=title) for name, title in tasks), ())
                self.assertEqual(tuple(shown_names(contest).values()), shown)
        # Both tables.
        contest = Contest(self.folder.name, (Task("sum", "1", "1", 0, 1, title="Sum, of Two"),),
                          ("a",), on_scoreboard_lines=False)
        judged(self.results, "a", (0, 0, 0), [("sum", 1, OK, passed(1))])
        write_tables(contest, self.results)
        self.assertEqual(self.read("standings.csv").splitlines()[0],
                         'contestant,"Sum, of Two",sum,rank')
        self.assertTrue(self.read("results.csv").splitlines()[1].startswith('a,"Sum, of Two",1,'))

    def test_a_task_named_as_a_column_of_the_standings_own_is_told_apart(self):
        cases = (
            (tuple(Task(name, "1", "1", 0, 1) for name in ("sum", "rank", "contestant", "pair")),
             "contestant,task sum,task rank,task contestant,pair,sum,rank"),
            # A package that names itself so.
            ((Task("p", "1", "1", 0, 1, title="sum"), Task("q", "1", "1", 0, 1)),
             "contestant,task sum,q,sum,rank"),
        )
        for tasks, header in cases:
            with self.subTest(header=header):
                contest = Contest(self.results, tasks, (), on_scoreboard_lines=False)
                outcome = reports.ContestantOutcome("a", (0, 0, 0), (), (1,) * len(tasks), False)
                self.assertEqual(tables.standings_csv(contest, [outcome]).splitlines()[0], header)

    def test_results_quote_as_rfc_4180_and_points_come_from_the_totals(self):
        name = 'x,"y"\nz'
        judged(self.results, name, (3, 1, 0), [
            ("profit", 1, OK, passed(2, "(1+1)")),
            ("profit", 2, OK, report(verdict="failed", mark="(1+0)", total=3)),
            ("easy", 1, OK, passed(1)),
            ("easy", 2, OK, failed(1)),
            # A test whose judging stopped before the test report: it and all after it are
            # left out.
            ("easy", 3, OK, None),
        ])
        write_tables(self.contest, self.results)
        text = self.read("results.csv")
        self.assertTrue(text.startswith("contestant,task,test,status,ticks,time,time_wall,"
                                        "max_rss_kib,verdict,mark,points,exitcode,exitsig,"
                                        "message,max_memory_kib,offset,line,column,"
                                        "checker_verdict,checker_message,outcome\r\n"))
        self.assertIn('"x,""y""\nz",profit,2,OK,1,0.004,0.051,1520,failed,(1+0),1,0,,,,,,,,,PA\r\n',
                      text)
        rows = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual([(row[0], row[1], row[2], row[10]) for row in rows[1:]],
                         [(name, "profit", "1", "2"), (name, "profit", "2", "1"),
                          (name, "easy", "1", "1"), (name, "easy", "2", "0")])


class Handout(unittest.TestCase):
    def test_the_page_handed_to_a_contestant_quotes_an_answer_only_where_its_task_allows(self):
        for allowed in (False, True):
            with self.subTest(allowed=allowed), tempfile.TemporaryDirectory() as results:
                easy = Task("easy", "1", "1", 2, 1, handout_answers=allowed)
                judged(results, "ann", (0, 0, 0), [("easy", 1, OK, failed(0))])
                judged(results, "bob", (0, 1, 0), [("easy", 1, OK, passed(1))])
                write_tables(Contest(results, (easy,), ()), results)
                with open(os.path.join(results, "handout-ann.html"), encoding="utf-8") as page:
                    handout = page.read()
                self.assertNotIn("bob", handout)
                self.assertNotIn("standings.html", handout)
                self.assertNotIn("outputs/", handout)
                self.assertIn("WA", handout)
                self.assertEqual("expected &quot;-5" in handout, allowed, handout)


class ResultsColumns(unittest.TestCase):
    def test_each_column_comes_from_its_report_and_is_empty_where_it_does_not_apply(self):
        missing = report(verdict="missing-output", mark="0", total=1)
        # (run report, test report, the row's columns from status on); the totals run from
        # test to test as on the scoreboard, so the points are 1 where the total grows.
        cases = [
            (report(status="OK", exitcode=0, ticks=1, time="0.004", time_wall="0.051",
                    max_rss=1520, max_memory=2048), passed(1),
             ["OK", "1", "0.004", "0.051", "1520", "passed", "1", "1", "0", "", "", "2048",
              "", "", "", "", "", "AC"]),
            (OK, failed(1),
             ["OK", "1", "0.004", "0.051", "1520", "failed", "0", "0", "0", "", "", "", "4",
              "2", "1", "", "", "WA"]),
            (report(status="RE", exitcode=3, ticks=2, time="0.010", time_wall="0.090",
                    max_rss=900, message="Exited with error status 3"), missing,
             ["RE", "2", "0.010", "0.090", "900", "missing-output", "0", "0", "3", "",
              "Exited with error status 3", "", "", "", "", "", "", "RTE"]),
            (report(status="SG", exitsig=9, ticks=3, time="0.200", time_wall="0.210",
                    max_rss=65536, max_memory=65536, oom_killed=1,
                    message="Memory limit exceeded"), missing,
             ["SG", "3", "0.200", "0.210", "65536", "missing-output", "0", "0", "", "9",
              "Memory limit exceeded", "65536", "", "", "", "", "", "MLE"]),
            (report(status="TO", killed=1, ticks=18, time="1.000", time_wall="1.044",
                    max_rss=800, message="Time limit exceeded"), missing,
             ["TO", "18", "1.000", "1.044", "800", "missing-output", "0", "0", "", "",
              "Time limit exceeded", "", "", "", "", "", "", "TLE"]),
            (report(status="XX", ticks=0, message="cannot start ./easy: file not found (2)"),
             missing,
             ["XX", "0", "", "", "", "missing-output", "0", "0", "", "",
              "cannot start ./easy: file not found (2)", "", "", "", "", "", "", "NS"]),
            # A checker judged: the scorer compared a stand-in, whose first difference is
            # left out; the checker's verdict and words are the row's.
            (OK, failed(1) + report(checker_verdict="wrong-answer",
                                    checker_message="wrong answer token 2: expected 3"),
             ["OK", "1", "0.004", "0.051", "1520", "failed", "0", "0", "0", "", "", "", "",
              "", "", "wrong-answer", "wrong answer token 2: expected 3", "WA"]),
            (OK, passed(2) + report(checker_verdict="accepted", checker_message="ok 2 lines"),
             ["OK", "1", "0.004", "0.051", "1520", "passed", "1", "1", "0", "", "", "", "",
              "", "", "accepted", "ok 2 lines", "AC"]),
            # The scorer stopped: its words, where the run had none.
            (OK, report(verdict="stopped", stop=106, message="bad table"),
             ["OK", "1", "0.004", "0.051", "1520", "stopped", "", "0", "0", "", "bad table",
              "", "", "", "", "", "", "JE"]),
        ]
        easy = Task("easy", "1", "1", 2, len(cases))
        with tempfile.TemporaryDirectory() as results:
            judged(results, "a", (0, 2, 0), [("easy", test, run, judgement) for test, (run, judgement, _)
                                             in enumerate(cases, start=1)])
            write_tables(Contest(results, (easy,), ()), results)
            with open(os.path.join(results, "results.csv"), newline="", encoding="utf-8") as table:
                rows = list(csv.reader(table))
        self.assertEqual(len(rows), len(cases) + 1)
        for test, (row, (_, _, expected)) in enumerate(zip(rows[1:], cases), start=1):
            with self.subTest(test=test):
                self.assertEqual(row[:3], ["a", "easy", str(test)])
                self.assertEqual(dict(zip(rows[0][3:], row[3:])), dict(zip(rows[0][3:], expected)))


class Page(unittest.TestCase):
    # (run report, test report, the cell's class)
    CASES = [
        (OK, passed(1), "passed"),
        (OK, failed(1), "wrong"),
        (report(status="TO", killed=1, ticks=18, message="Time limit exceeded"),
         report(verdict="missing-output", mark="0", total=1), "time-limit"),
        (report(status="RE", exitcode=3, ticks=1, message="Exited with error status 3"),
         report(verdict="missing-output", mark="0", total=1), "runtime-error"),
        (report(status="SG", exitsig=11, ticks=1, message="Caught fatal signal 11"), report(verdict="missing-output", mark="0", total=1),
         "runtime-error"),
        (report(status="XX", ticks=0, message="cannot start x: file not found (2)"),
         report(verdict="missing-output", mark="0", total=1), "not-started"),
        (OK, report(verdict="missing-output", mark="0", total=1), "missing-output"),
        # Some of the marks: apart from none and from all.
        (OK, report(verdict="failed", mark="(1+0)", total=2), "partial"),
        (OK, failed(2) + report(checker_verdict="wrong-answer",
                                checker_message="wrong answer token 1: expected \"-5\""),
         "wrong"),
        (OK, report(verdict="stopped", stop=106, message="bad table"), "stopped"),
    ]

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.results = self.folder.name
        tests = [("easy", test, run, judgement)
                 for test, (run, judgement, _) in enumerate(self.CASES, start=1)]
        judged(self.results, "<b>&", (0, 2, 0), tests)
        write(os.path.join(self.results, "work", "<b>&", "outputs", "easy.2.res"), "5\r\n")
        write(os.path.join(self.results, "work", "<b>&", "outputs", "easy.2.stderr"), "oops\n")
        judged(self.results, "other", (0, 0, 0), [])
        self.easy = Task("easy", "1", "1", 2, len(self.CASES))
        write_tables(Contest(os.path.join(self.results, "final round"), (self.easy,), ()),
                     self.results)

    def tearDown(self):
        self.folder.cleanup()

    def read(self, name):
        with open(os.path.join(self.results, name), encoding="utf-8") as page_file:
            return page_file.read()

    def test_one_row_per_contestant_and_one_cell_per_test_coloured_by_outcome(self):
        page = self.read("standings.html")
        self.assertEqual(page.count('<tr class="contestant">'), 2)
        self.assertIn('<td class="name"><a href="contestant-%3Cb%3E%26.html">&lt;b&gt;&amp;</a>'
                      "</td>", page)
        classes = re.findall(r'<span class="test ([a-z-]+)" tabindex="0" id="[^"]*"', page)
        self.assertEqual(classes, [css for _, _, css in self.CASES])
        self.assertRegex(page, r"<title>final round: standings, judged [0-9]{4}-[0-9]{2}-[0-9]{2} "
                               r"[0-9]{2}:[0-9]{2}")
        self.assertIn("<h1>final round: standings</h1>", page)
        self.assertNotRegex(page, r"<script|\ssrc=")

    def test_each_cell_tells_its_run_in_the_page_itself(self):
        page = self.read("standings.html")
        runs = re.findall(r'<span class="run">(.*?)</span></span>', page)
        self.assertEqual(len(runs), len(self.CASES))
        # Where a wrong answer first differs, the run's and the checker's words.
        self.assertIn('line 2 column 1: expected &quot;-5\\r\\n&quot; found &quot;5\\r\\n&quot;',
                      runs[1])
        self.assertIn("1 tick, CPU 0.004 s, wall 0.051 s, memory 1520 KiB", runs[0])
        self.assertIn("Time limit exceeded", runs[2])
        self.assertIn("runtime error (RE), exit code 3", runs[3])
        self.assertIn("ended by a signal (SG), signal 11", runs[4])
        self.assertIn("verdict failed, mark (1+0), 1 point", runs[7])
        self.assertIn("checker: wrong-answer, wrong answer token 1: expected &quot;-5&quot;", runs[8])
        self.assertNotIn("line 2 column", runs[8])
        self.assertIn("scorer: bad table", runs[9])
        self.assertIn('<a href="contestant-%3Cb%3E%26.html#easy-2">', runs[1])

    def test_a_contestant_page_holds_every_run_and_links_the_kept_outputs(self):
        page = self.read("contestant-<b>&.html")
        self.assertIn("<h1>final round: &lt;b&gt;&amp;, 2 points</h1>", page)
        self.assertEqual(re.findall(r'<tr id="easy-([0-9]+)">', page),
                         [str(test) for test in range(1, len(self.CASES) + 1)])
        self.assertIn('<a href="work/%3Cb%3E%26/outputs/easy.2.res">output</a> '
                      '<a href="work/%3Cb%3E%26/outputs/easy.2.stderr">standard error</a>', page)
        self.assertEqual(page.count("/outputs/"), 2)
        self.assertIn('<a href="standings.html">', page)
        self.assertTrue(os.path.isfile(os.path.join(self.results, "contestant-other.html")))

    def test_a_contestant_gone_from_the_work_folder_takes_their_page(self):
        shutil.rmtree(os.path.join(self.results, "work", "other"))
        write_tables(Contest(self.results, (self.easy,), ()), self.results)
        self.assertFalse(os.path.exists(os.path.join(self.results, "contestant-other.html")))
        self.assertTrue(os.path.exists(os.path.join(self.results, "contestant-<b>&.html")))

    def test_the_public_page_holds_the_standings_and_nothing_of_answers_or_outputs(self):
        page = self.read("standings-public.html")
        self.assertEqual(re.findall(r'<span class="test ([a-z-]+)" tabindex="0" id="[^"]*"', page),
                         [css for _, _, css in self.CASES])
        self.assertIn("<h1>final round: public standings</h1>", page)
        # The bytes of the answer and the output that the test reports quote, the words of
        # the checker, the scorer and the runs, and every link.
        for private in ("-5", "5\\r", "expected", "found", "bad table", "cannot start",
                        "href", "outputs", "contestant-"):
            self.assertFalse(private in page, f"{private!r} is on the public page")
        self.assertIn("<td class=\"name\">&lt;b&gt;&amp;</td>", page)


class ReadOnce(unittest.TestCase):
    """A work folder's reports are read once for the settling, the completeness and the
    tables; what they tell is the same as when each reads them."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.results = self.folder.name
        self.tasks = (PROFIT, EASY)
        self.opened = []
        self.real_read_report = reports.read_report

        def counted(path):
            self.opened.append(path)
            return self.real_read_report(path)
        reports.read_report = counted

    def tearDown(self):
        reports.read_report = self.real_read_report
        self.folder.cleanup()

    def test_one_reading_tells_the_outcome_and_the_tests_not_judged(self):
        stopped = report(verdict="stopped", message="TEMP is not a scoreboard")
        profit = [("profit", 1, OK, passed(2, "(1+1)")), ("profit", 2, OK, passed(4, "(1+1)"))]
        cases = (
            # (work folder's tests, tests not judged, (task, test, points) in the outcome,
            #  TEMP's totals)
            (profit + [("easy", 1, OK, passed(1)), ("easy", 2, OK, failed(1)), ("easy", 3, OK, passed(2))],
             [], [("profit", 1, 2), ("profit", 2, 2), ("easy", 1, 1), ("easy", 2, 0), ("easy", 3, 1)], (4, 2, 0)),
            # A test report missing in the middle of a task: the rest of that task is not in
            # the outcome.
            (profit + [("easy", 1, OK, passed(1)), ("easy", 2, OK, None), ("easy", 3, OK, passed(2))],
             [("easy", 2)], [("profit", 1, 2), ("profit", 2, 2), ("easy", 1, 1)], (4, 1, 0)),
            # A scorer that stopped: its report is in the outcome, its test not judged.
            ([("profit", 1, OK, stopped), ("profit", 2, OK, passed(2, "(1+1)")), ("easy", 1, OK, passed(1))],
             [("profit", 1), ("easy", 2), ("easy", 3)], [("profit", 1, 0), ("profit", 2, 2), ("easy", 1, 1)],
             (2, 1, 0)),
            # No run report: neither report counts, and the next task is read all the same.
            ([("easy", 1, OK, passed(1)), ("easy", 2, OK, passed(2)), ("easy", 3, OK, passed(3))],
             [("profit", 1), ("profit", 2)], [("easy", 1, 1), ("easy", 2, 1), ("easy", 3, 1)], (0, 3, 0)),
        )
        for number, (tests, not_judged, judged_tests, totals) in enumerate(cases):
            name = f"c{number}"
            judged(self.results, name, totals, tests)
            work = os.path.join(self.results, "work", name)
            self.opened.clear()
            outcome, missing = reports.read_work(work, name, self.tasks)
            self.assertEqual(sorted(self.opened), sorted(set(self.opened)), name)
            self.assertEqual(missing, not_judged, name)
            self.assertEqual([(test.task, test.test, test.points) for test in outcome.tests],
                             judged_tests, name)
            self.assertEqual(outcome, reports.read_contestant(work, name, self.tasks), name)

    def test_the_tables_take_what_was_read_and_read_the_others(self):
        judged(self.results, "anna", (2, 1, 0), [("profit", 1, OK, passed(2, "(1+1)")), ("easy", 1, OK, passed(1))])
        judged(self.results, "bert", (0, 1, 0), [("profit", 1, OK, failed(0)), ("easy", 1, OK, passed(1))])
        contest = Contest(self.results, self.tasks, ())
        read = {"anna": reports.read_work(os.path.join(self.results, "work", "anna"), "anna",
                                          self.tasks)}
        self.opened.clear()
        write_tables(contest, self.results, 0, 0, read)
        self.assertTrue(self.opened)
        self.assertFalse([path for path in self.opened if "anna" in path])
        with open(os.path.join(self.results, "results.csv"), newline="") as table:
            rows = list(csv.DictReader(table))
        self.assertEqual([(row["contestant"], row["task"], row["test"]) for row in rows],
                         [("anna", "profit", "1"), ("anna", "easy", "1"), ("bert", "profit", "1"),
                          ("bert", "easy", "1")])


if __name__ == "__main__":
    unittest.main()
