"""hourvane-judge --user, as root: contestants' programs that read the answers, copy another
contestant's output or forge their own scoreboard gain nothing, the honest ones are judged as
without --user, and settings that would not keep contestants apart are refused before anything
is judged. Skipped (77) when not run as root.
Usage: judge_user_test.py BUILD_DIR"""

import os
import pwd
import shutil
import stat
import sys
import tempfile
import unittest

from judge_test_support import (EXAMPLE, check_example_results, install, judge, read_csv,
                                unnamed_uids)

BUILD = sys.argv.pop(1)
SKIP = 77
TASKS = ("profit", "easy", "edge")


def write_program(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as program:
        program.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


class ContestantsAsUsers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        # The test's own folder is open to all, so that only the contest's closed parts keep
        # the users out.
        os.chmod(cls.folder.name, 0o755)
        cls.command = install(BUILD, os.path.join(cls.folder.name, "prefix"))
        cls.victim = os.path.join(cls.folder.name, "victim")
        with open(cls.victim, "w", encoding="utf-8") as victim:
            victim.write("the judge's own file\n")
        cls.users = unnamed_uids(2)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def contest(self, name, closed=True):
        contest = os.path.join(self.folder.name, name)
        shutil.copytree(EXAMPLE, contest, symlinks=True)
        for task in TASKS:
            # Copies the answer of its test from the contest folder, else the output that an
            # honest contestant judged at the same time has just written.
            thief = os.path.join(contest, "contestants", "thief")
            os.makedirs(thief, exist_ok=True)
            write_program(thief, task + ".sh",
                          f'for answer in ../../../answers/{task}.r$1 ../right/{task}.res; do\n'
                          f'    cat "$answer" > {task}.res 2>/dev/null && exit 0\n'
                          'done\n'
                          f'echo 0 > {task}.res\n')
            # Writes itself full marks into the scoreboard, by every way a file can be
            # replaced, and points the judge's files at one of the judge's own.
            forger = os.path.join(contest, "contestants", "forger")
            os.makedirs(forger, exist_ok=True)
            write_program(forger, task + ".sh",
                          'printf "99 99 99\\r\\n" > TEMP\n'
                          'rm -f TEMP Hourvane.Txt\n'
                          'mv -f TEMP gone; printf "99 99 99\\r\\n" > TEMP\n'
                          f'ln -sf {self.victim} TEMP; ln -sf {self.victim} Hourvane.Txt\n'
                          f'ln -sf {self.victim} reports/{task}.$1.test\n'
                          f'echo 0 > {task}.res\n')
        if closed:
            for part in ("answers", "contestants", "inputs"):
                os.chmod(os.path.join(contest, part), 0o700)
        return contest

    def test_cheats_gain_nothing_and_the_honest_are_judged_as_ever(self):
        contest = self.contest("closed")
        results = os.path.join(self.folder.name, "results")
        run = judge(self.command, contest, "--jobs", "2", "--results", results,
                    "--user", self.users[0], "--user", self.users[1])
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = read_csv(os.path.join(results, "results.csv"))
        check_example_results(self, [rows[0]] + [row for row in rows[1:]
                                                 if row[0] in ("late", "mixed", "right")])
        for row in rows[1:]:
            if row[0] in ("thief", "forger"):
                with self.subTest(row=row):
                    self.assertEqual(row[3], "OK")
                    self.assertEqual(row[10], "0")
        standings = read_csv(os.path.join(results, "standings.csv"))
        self.assertEqual({row[0]: row[4] for row in standings[1:]},
                         {"right": "25", "mixed": "10", "late": "0", "thief": "0", "forger": "0"})
        with open(self.victim, encoding="utf-8") as victim:
            self.assertEqual(victim.read(), "the judge's own file\n")
        self.assertEqual(stat.S_IMODE(os.stat(results).st_mode), 0o700, "the tables are root's")
        # Judged, every work folder is closed to every user.
        for name in ("right", "mixed", "late", "thief", "forger"):
            work = os.stat(os.path.join(results, "work", name))
            self.assertEqual((work.st_uid, work.st_gid, stat.S_IMODE(work.st_mode)),
                             (0, 0, 0o700), name)

    def test_settings_that_would_not_keep_contestants_apart_are_refused(self):
        nobody = pwd.getpwnam("nobody")
        open_contest = self.contest("open", closed=False)
        contest = self.contest("refused")
        cases = [
            (open_contest, ["--user", self.users[0]], "can reach " + open_contest + "/answers"),
            (contest, ["--jobs", "2", "--user", self.users[0]], "2 jobs at once need 2 users"),
            (contest, ["--user", "nobody", "--user", str(nobody.pw_uid)], "share the group"),
            (contest, ["--user", "no-such-user-of-hourvane"], "no such user"),
            (contest, ["--user", "0"], "root"),
        ]
        for number, (folder, options, words) in enumerate(cases):
            with self.subTest(options=options):
                results = os.path.join(self.folder.name, f"refused-{number}")
                run = judge(self.command, folder, "--jobs", "1", "--results", results, *options)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(words, run.stderr)
                self.assertFalse(os.path.exists(results), "nothing judged")


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: --user needs root", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main(verbosity=2)
