"""The example contest folder judged by the installed hourvane-judge: results.csv and
standings.csv field by field, the same with one job and with three, re-judging one contestant
replaces its rows, this machine named as a login judges in place, and a scorer that stops
makes the run fail naming where.
Usage: judge_example_contest_test.py BUILD_DIR"""

import os
import shutil
import sys
import tempfile
import time
import unittest

from judge_test_support import (EXAMPLE, EXPECTED_NOTES, EXPECTED_RESULTS, ROOT,
                                EXPECTED_STANDINGS, check_example_results, install, judge,
                                read_csv, read_text, without_measures)

BUILD = sys.argv.pop(1)


class ExampleContest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.command = install(BUILD, os.path.join(cls.folder.name, "prefix"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def judged(self, jobs, *options, contest=EXAMPLE, results="results"):
        results = os.path.join(self.folder.name, f"{results}-{jobs}")
        start = time.monotonic()
        run = judge(self.command, contest, "--jobs", str(jobs), "--results", results, *options)
        print(f"--jobs {jobs} {' '.join(options)}: {time.monotonic() - start:.2f} s wall",
              file=sys.stderr)
        return run, results

    def test_one_job_and_three_jobs_judge_alike(self):
        tables = {}
        for jobs in (1, 3):
            run, results = self.judged(jobs)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(run.stderr, EXPECTED_NOTES(EXAMPLE))
            rows = read_csv(os.path.join(results, "results.csv"))
            check_example_results(self, rows)
            standings = read_text(os.path.join(results, "standings.csv"))
            self.assertEqual(standings, EXPECTED_STANDINGS)
            # The contestant's scoreboard and run log stay in its work folder.
            work = os.path.join(results, "work", "mixed")
            self.assertEqual(read_text(os.path.join(work, "TEMP")).split("\r\n")[:4],
                             ["4 2 4", "(1+1)+(1+0)+(0+1)+(0+0)", "1+1+0", "2+0+0+0+2+0+0"])
            self.assertEqual(len(read_text(os.path.join(work, "Hourvane.Txt")).split("\r\n")), 15)
            tables[jobs] = (without_measures(rows), standings)
        self.assertEqual(tables[1], tables[3])

        # Judging one contestant again replaces its rows and keeps the others.
        run, results = self.judged(3, "--contestants", "mixed")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(without_measures(read_csv(os.path.join(results, "results.csv"))),
                         tables[3][0])
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), EXPECTED_STANDINGS)

    def test_a_scorer_that_stops_fails_the_run_naming_contestant_task_and_test(self):
        contest = os.path.join(self.folder.name, "broken")
        shutil.copytree(EXAMPLE, contest)
        with open(os.path.join(contest, "answers", "PROFIT.DAT"), "w") as table:
            table.write("3 4\r\n3 5 x 4\r\n")
        run, results = self.judged(2, "--contestants", "right", "mixed", contest=contest,
                                   results="broken")
        self.assertNotEqual(run.returncode, 0)
        for name in ("right", "mixed"):
            self.assertIn(f"hourvane-judge: {name}, task profit, test 1: scorer ended with "
                          "status 106", run.stderr)
            self.assertIn(f"hourvane-judge: {name}, task profit, test 1: scorer ended with "
                          "status 106: PROFIT.DAT is not a profit table: bad number (106)", run.stderr)
            self.assertIn("(14 of 14 tests not judged)", run.stderr)
        self.assertIn("2 of 2 contestants not judged completely (named above); the tables are "
                      "written, and say that they are incomplete", run.stderr)
        # The stopped tests are shown, and the tables say that they are not final.
        self.assertEqual(read_text(os.path.join(results, "standings.csv")).splitlines()[1:],
                         ["mixed,0,0,0,0,1", "right,0,0,0,0,1",
                          "INCOMPLETE,28 of 28 tests not judged"])
        self.assertIn('<p class="incomplete">Incomplete: 28 of 28 tests not judged.',
                      read_text(os.path.join(results, "standings.html")))

    def test_contestants_judged_before_a_test_was_added_are_named_when_another_is_judged(self):
        contest = os.path.join(self.folder.name, "grown")
        shutil.copytree(EXAMPLE, contest)
        results = "grown"
        run, _ = self.judged(3, contest=contest, results=results)
        self.assertEqual(run.returncode, 0, run.stderr)
        # A fourth test of easy, and a contestant who left; one contestant judged again.
        shutil.copy(os.path.join(contest, "inputs", "easy.i1"),
                    os.path.join(contest, "inputs", "easy.i4"))
        shutil.copy(os.path.join(contest, "answers", "easy.r1"),
                    os.path.join(contest, "answers", "easy.r4"))
        shutil.rmtree(os.path.join(contest, "contestants", "late"))
        run, results = self.judged(3, "--contestants", "mixed", contest=contest, results=results)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn("hourvane-judge: right, task easy, test 4: not in its results, judged "
                      "before the contest had it (1 of 15 tests not judged; judge right again)",
                      run.stderr)
        self.assertIn(f"hourvane-judge: late: in the tables, no longer a contestant of {contest} "
                      "(1 of 15 tests not judged; a run of the whole contest removes it)",
                      run.stderr)
        self.assertIn("hourvane-judge: 0 of 1 contestant not judged completely (named above), "
                      "and 2 judged before not judged on every test (named above); the tables "
                      "are written, and say that they are incomplete", run.stderr)
        self.assertEqual(read_csv(os.path.join(results, "standings.csv"))[-1],
                         ["INCOMPLETE", "2 of 45 tests not judged"])

    def test_this_machine_named_as_a_login_judges_in_place(self):
        run, results = self.judged(1, "--sshlogin", ":", "--contestants", "right",
                                   results="here")
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = read_csv(os.path.join(results, "results.csv"))
        self.assertEqual([row[:4] + row[8:11] for row in rows[1:]],
                         [list(row) for row in EXPECTED_RESULTS if row[0] == "right"])

    def test_the_judge_of_a_checkout_finds_its_helper_in_the_build_or_says_so_first(self):
        checkout = os.path.join(ROOT, "judge", "hourvane-judge")
        environment = dict(os.environ, HOURVANE=os.path.join(BUILD, "runner", "Hourvane"),
                           SCORER=os.path.join(BUILD, "scorer"))
        environment.pop("HOURVANE_JUDGE_LIBEXEC", None)
        results = os.path.join(self.folder.name, "checkout")
        run = judge(checkout, EXAMPLE, "--jobs", "2", "--results", results,
                    environment=environment)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), EXPECTED_STANDINGS)

        # A runner with no helper anywhere it is looked for: one line, and nothing judged.
        elsewhere = os.path.join(self.folder.name, "elsewhere")
        os.mkdir(elsewhere)
        shutil.copy(environment["HOURVANE"], elsewhere)
        environment["HOURVANE"] = os.path.join(elsewhere, "Hourvane")
        results = os.path.join(self.folder.name, "no-helper")
        run = judge(checkout, EXAMPLE, "--results", results, environment=environment)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, f"hourvane-judge: no hourvane-judge-tests in "
                         f"{os.path.join(ROOT, 'judge')} (HOURVANE_JUDGE_LIBEXEC names its "
                         "folder; a build has it in BUILD/judge/libexec)\n")
        self.assertFalse(os.path.exists(results))

    def test_an_unknown_contestant_is_refused(self):
        run, _ = self.judged(1, "--contestants", "nobody")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("no such contestant", run.stderr)


if __name__ == "__main__":
    unittest.main()
