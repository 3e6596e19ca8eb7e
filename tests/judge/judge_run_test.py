"""One run of hourvane-judge after its jobs: what was not judged is named in one line per
contestant, with the task and test where its judging stopped, from the job's own words where
it said them."""

import contextlib
import io
import os
import sys
import tempfile
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge"))

from hourvane_judge import judge_run, results_folder  # noqa: E402
from hourvane_judge.contest import Contest, Task  # noqa: E402


class Settle(unittest.TestCase):
    def test_each_contestant_not_judged_is_named_with_where_its_judging_stopped(self):
        contest = Contest(folder="contest", tasks=(Task("easy", "1", "1", 1, 2),
                                                   Task("edge", "1", "2", 2, 1)),
                          contestants=("ann", "bob", "cid", "dan"))
        with tempfile.TemporaryDirectory() as folder:
            results = os.path.join(folder, "results")
            results_folder.prepare(results, os.path.join(folder, "contest"))
            stage = results_folder.new_stage(results)
            said = {0: "task edge, test 1: cannot lay out the test's input edge.in",
                    1: "hourvane-judge-tests ended with status 9", 2: None}
            for number, reason in said.items():
                os.makedirs(os.path.join(stage, "work", str(number), "reports"))
                if reason is not None:
                    with open(os.path.join(stage, "work", str(number), "not-judged"), "w") as kept:
                        kept.write(reason + "\n")
            # dan's work folder never came back.
            run = judge_run.Run(types.SimpleNamespace(), contest, ["ann", "bob", "cid", "dan"],
                                results, stage, results_folder.Leftovers())
            errors = io.StringIO()
            with contextlib.redirect_stderr(errors):
                incomplete = judge_run.Settling(run).rest(interrupted=False)
            run.leftovers.finish()
        self.assertEqual(incomplete, 4)
        self.assertEqual(errors.getvalue().splitlines(), [
            "hourvane-judge: ann, task edge, test 1: cannot lay out the test's input edge.in "
            "(3 of 3 tests not judged)",
            # Where the job's helper stopped, only it knew: the first test not judged.
            "hourvane-judge: bob, task easy, test 1: hourvane-judge-tests ended with status 9 "
            "(3 of 3 tests not judged)",
            "hourvane-judge: cid, task easy, test 1: not judged (3 of 3 tests not judged)",
            "hourvane-judge: dan, task easy, test 1: its work folder did not come back "
            "(3 of 3 tests not judged)"])


class HelperFolder(unittest.TestCase):
    def test_the_helper_is_looked_for_where_the_job_looks_for_it(self):
        library = judge_run.library_folder()
        saved = os.environ.pop("HOURVANE_JUDGE_LIBEXEC", None)
        try:
            cases = [("/opt/x/bin/Hourvane", [library, "/opt/x/libexec/hourvane-judge"]),
                     ("/src/build/runner/Hourvane", [library, "/src/build/judge/libexec"]),
                     ("/a/runner/b/bin/Hourvane", [library, "/a/runner/b/libexec/hourvane-judge"]),
                     ("/nowhere/Hourvane", [library])]
            for runner, folders in cases:
                with self.subTest(runner=runner):
                    self.assertEqual(judge_run.helper_folders(runner), folders)
            os.environ["HOURVANE_JUDGE_LIBEXEC"] = "/given"
            self.assertEqual(judge_run.helper_folders("/nowhere/Hourvane"), ["/given"])
        finally:
            os.environ.pop("HOURVANE_JUDGE_LIBEXEC", None)
            if saved is not None:
                os.environ["HOURVANE_JUDGE_LIBEXEC"] = saved


if __name__ == "__main__":
    unittest.main()
