"""The job tasks file as hourvane-judge writes it for the jobs: a key and its value per line, a
block per task, defaults left out, and nothing a line cannot hold."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge"))

from hourvane_judge import job_tasks  # noqa: E402
from hourvane_judge.contest import Contest, Task  # noqa: E402


def contest_of(*tasks):
    return Contest(folder="contest", tasks=tasks, contestants=("a",))


class JobTasks(unittest.TestCase):
    def test_each_task_is_a_block_of_its_keys_with_the_defaults_left_out(self):
        contest = contest_of(Task("profit", "2", "1", 1, 4),
                             Task("easy", "1", "3", 2, 12, "65536", "tokens"),
                             Task("edge", "1", "2", 3, 0, "-", "checkers/own check"))
        self.assertEqual(job_tasks.text(contest),
                         "# hourvane-judge job tasks\n"
                         "task profit\nseconds 2\nmark 1\ntests 4\n"
                         "task easy\nseconds 1\nmark 3\ntests 12\nmemory 65536\nchecker tokens\n"
                         "task edge\nseconds 1\nmark 2\ntests 0\n"
                         "checker program:checkers/own check\n")

    def test_what_is_written_reads_back_as_it_stands(self):
        contest = contest_of(Task("easy", "1", "3", 2, 12, "65536", "float:1e-6"))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, job_tasks.FILE_NAME)
            job_tasks.write(contest, path)
            self.assertEqual(job_tasks.read(path), ([], [[
                ("task", "easy"), ("seconds", "1"), ("mark", "3"), ("tests", "12"),
                ("memory", "65536"), ("checker", "float:1e-6")]]))

    def test_the_settings_beyond_the_scoreboard_lines_are_keys_of_their_own(self):
        contest = Contest(folder="contest", contestants=("a",), on_scoreboard_lines=False,
                          tasks=(Task("sort", "3", "1", 0, 2, cpu_ms=1500, wall_ms=4000,
                                      answer="stdout"),))
        self.assertEqual(job_tasks.text(contest),
                         "# hourvane-judge job tasks\nscoring tests\n"
                         "task sort\nseconds 3\nmark 1\ntests 2\nanswer stdout\n"
                         "cpu-ms 1500\nwall-ms 4000\n")

    def test_a_value_with_a_line_end_or_another_control_character_is_refused(self):
        for name in ("ea\nsy", "ea\rsy", "ea\tsy", "ea\x7fsy"):
            with self.subTest(name=name):
                with self.assertRaises(job_tasks.JobTasksError):
                    job_tasks.text(contest_of(Task(name, "1", "1", 2, 1)))


if __name__ == "__main__":
    unittest.main()
