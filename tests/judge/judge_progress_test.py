"""The progress hourvane-judge draws on a terminal: the tests judged and left over all the
contestants of this machine, from each running job's count and each ended job's whole, drawn
over itself with blanks alone, which every terminal (TERM=dumb too) shows as drawn; and over
ssh, each job handed on for its results to be put in place as soon as the job log says it
ended well (its work folder is back by then)."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge"))

from hourvane_judge.parallel_run import JobLogWatch, Progress  # noqa: E402


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii") as output:
        output.write(text)


class Progressing(unittest.TestCase):
    def test_the_tests_judged_are_the_ended_jobs_and_the_running_jobs_counts(self):
        with tempfile.TemporaryDirectory() as stage:
            os.mkdir(os.path.join(stage, "claims"))
            progress = Progress(stage, 4, drawn=False, tests_each=10)
            self.assertRegex(progress.text(), r"^hourvane-judge: 0 of 40 tests judged, 40 left, "
                                              r"0 of 4 contestants, [0-9]+ s$")
            # 0 ended, 1 running with 3 judged, 2 running before its first count.
            write(os.path.join(stage, "claims", "0"), "1 0\n")
            write(os.path.join(stage, "claims", "1"), "2\n")
            write(os.path.join(stage, "work", "1", "progress"), "3\n")
            write(os.path.join(stage, "claims", "2"), "1\n")
            self.assertRegex(progress.text(), r"^hourvane-judge: 13 of 40 tests judged, 27 left, "
                                              r"1 of 4 contestants, ")
            # An ended job counts whole, whatever its count said, and is read once.
            write(os.path.join(stage, "claims", "1"), "2 0\n")
            self.assertRegex(progress.text(), r": 20 of 40 tests judged, 20 left, 2 of 4 ")
            self.assertEqual(progress.ended, {0, 1})

    def test_each_line_is_drawn_over_the_last_with_blanks_and_no_escape_sequence(self):
        with tempfile.TemporaryDirectory() as stage:
            os.mkdir(os.path.join(stage, "claims"))
            progress = Progress(stage, 12, tests_each=10)
            drawn = io.StringIO()
            with contextlib.redirect_stderr(drawn):
                for number in range(11):
                    write(os.path.join(stage, "claims", str(number)), f"{number} 0\n")
                progress.show()
                # "0 left" is shorter than the "10 left" before it.
                write(os.path.join(stage, "claims", "11"), "11 0\n")
                progress.show()
                progress.end()
            said = drawn.getvalue()
            self.assertNotIn("\x1b", said)
            lines = said.split("\r")[1:]
            self.assertRegex(lines[0], r"^hourvane-judge: 110 of 120 tests judged, 10 left, ")
            self.assertRegex(lines[1], r"^hourvane-judge: 120 of 120 tests judged, 0 left, ")
            # Each draw covers the one before it whole, and the end leaves the line blank.
            self.assertGreaterEqual(len(lines[1]), len(lines[0]))
            self.assertEqual(lines[2], " " * len(lines[1].rstrip(" ")))
            self.assertEqual(lines[3], "")


LOG_HEADINGS = "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"


def log_row(sequence, exit_value, signal="0"):
    return f"{sequence}\tjudge@b\t1.0\t0.5\t0\t0\t{exit_value}\t{signal}\tsh judge_contestant.sh\n"


class WatchingTheJobLog(unittest.TestCase):
    def test_each_job_that_ended_well_is_handed_on_once_as_its_row_comes(self):
        with tempfile.TemporaryDirectory() as stage:
            handed = []
            watch = JobLogWatch(stage, handed.append)
            watch.show()
            self.assertEqual(handed, [])
            # Job 2 (number 1) ends well; job 1 fails on its first try; job 3 is killed.
            write(os.path.join(stage, "jobs.log"),
                  LOG_HEADINGS + log_row(2, 0) + log_row(1, 255) + log_row(3, 0, "9"))
            watch.show()
            self.assertEqual(handed, [1])
            # Job 1's try on another machine ends well; job 3 is not tried again.
            write(os.path.join(stage, "jobs.log"), LOG_HEADINGS + log_row(2, 0) + log_row(1, 255)
                  + log_row(3, 0, "9") + log_row(1, 0))
            watch.show()
            watch.show()
            self.assertEqual(handed, [1, 0])


if __name__ == "__main__":
    unittest.main()
