"""hourvane-judge under the faults of its operator, its machines and its own disk: a judge ended
by SIGTERM, SIGHUP or SIGINT, or killed outright, leaves nothing running and its earlier tables
whole (the next run removes what a killed one left); two judges on one results folder; every
report that comes back checked whole and the totals against the scoreboard; a full disk named;
the contest unchanged during the run; names that fit the results folder's file system, and
paths without a colon; a TMPDIR that cannot be used.
Usage: judge_faults_test.py BUILD_DIR"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from judge_test_support import (EXAMPLE, EXPECTED_STANDINGS, FAKE_SSH, InstalledJudge, judge,
                                read_csv, read_text)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge"))

from hourvane_judge import names_fit, reports  # noqa: E402
from hourvane_judge.contest import Contest, Task  # noqa: E402

BUILD = sys.argv.pop(1)
# Marks every process of a run this test starts, so that what is left of it can be found.
MARKER = "JUDGE_FAULTS_TEST_RUN"


def write_file(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as output:
        output.write(text)
    os.chmod(path, mode)


def processes_of(marker, runs):
    """The processes (pid, command line) whose environment holds MARKER or whose working folder
    is inside RUNS: what is left of the run that these name."""
    found = []
    needle = f"{MARKER}={marker}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                marked = needle in environ.read().split(b"\0")
            folder = os.readlink(f"/proc/{entry}/cwd")
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                words = cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace")
            with open(f"/proc/{entry}/stat", "rb") as stat:
                state = stat.read().rsplit(b")", 1)[1].split()[0]
        except OSError:
            continue
        if state == b"Z":
            continue
        if marked or folder == runs or folder.startswith(runs + "/"):
            found.append((int(entry), words))
    return found


def wait_until_gone(marker, runs, seconds):
    """Seconds until no process of the run is left, or None when some are left after SECONDS."""
    start = time.monotonic()
    while processes_of(marker, runs):
        if time.monotonic() - start > seconds:
            return None
        time.sleep(0.02)
    return time.monotonic() - start


def slow_contest(folder, tests=40):
    """A contest of one task whose contestant "spin" runs out of its second on every test, and
    "right" answers: some minutes of judging at --jobs 1."""
    write_file(os.path.join(folder, "tasks"), "easy 1 1\n")
    for test in range(1, tests + 1):
        write_file(os.path.join(folder, "answers", f"easy.r{test}"), f"{test}\r\n")
        write_file(os.path.join(folder, "inputs", f"easy.i{test}"), f"{test}\r\n")
    write_file(os.path.join(folder, "contestants", "spin", "easy"),
               "#!/bin/sh\nwhile :; do :; done\n", 0o755)
    write_file(os.path.join(folder, "contestants", "right", "easy"),
               "#!/bin/sh\ntr -d '\\r' < easy.in | sed 's/$/\\r/' > easy.res\n", 0o755)
    return folder


class Suite(InstalledJudge):
    BUILD = BUILD

    def environment(self, marker, runs, **more):
        os.makedirs(runs, exist_ok=True)
        return dict(os.environ, **{MARKER: marker}, HOURVANE_JUDGE_RUNS=runs, **more)

    def start(self, contest, results, environment, *options):
        return subprocess.Popen([self.command, contest, "--results", results, *options],
                                env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                process_group=0)

    def machines(self, name, *hosts):
        """The environment of a run on the test's own machines HOSTS (ok, or one of
        MACHINE_FAULTS), and the options that name them."""
        machines = os.path.join(self.folder, f"machines-{name}")
        for host in hosts:
            os.makedirs(os.path.join(machines, host), exist_ok=True)
        faults = "".join(f"    {host}) {MACHINE_FAULTS[host]} ;;\n" for host in hosts
                         if host in MACHINE_FAULTS)
        ssh = os.path.join(machines, "ssh")
        write_file(ssh, FAKE_SSH.replace("MACHINES", machines).replace("FAULTS\n", faults),
                   0o755)
        bin_folder = os.path.dirname(self.command)
        environment = self.environment(name, os.path.join(self.folder, f"{name}-runs"),
                                       PARALLEL_SSH=ssh,
                                       HOURVANE=os.path.join(bin_folder, "Hourvane"),
                                       SCORER=os.path.join(bin_folder, "scorer"))
        environment.pop("HOURVANE_JUDGE_REMOTE", None)
        # As from cron or a bare service: no login shell named.
        environment.pop("SHELL", None)
        options = []
        for host in hosts:
            options += ["--sshlogin", host]
        return environment, options


class EveryWayOut(Suite):
    def test_a_signal_ends_the_run_names_the_unfinished_and_keeps_the_earlier_tables(self):
        results = os.path.join(self.folder, "signalled")
        runs = os.path.join(self.folder, "signalled-runs")
        first = judge(self.command, EXAMPLE, "--jobs", "3", "--results", results,
                      environment=self.environment("first", runs))
        self.assertEqual(first.returncode, 0, first.stderr)
        before = read_text(os.path.join(results, "standings.csv"))
        for number, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129),
                               (signal.SIGINT, 130)):
            with self.subTest(signal=number.name):
                marker = f"signalled-{number.name}"
                again = self.start(EXAMPLE, results, self.environment(marker, runs),
                                   "--jobs", "1")
                # The first contestant (late) takes seven seconds: the signal comes in its
                # midst, to the judge alone, as `kill` sends it.
                time.sleep(1.5)
                self.assertTrue(processes_of(marker, runs), "the run is under way")
                sent = time.monotonic()
                again.send_signal(number)
                _, stderr = again.communicate(timeout=60)
                gone = wait_until_gone(marker, runs, 20)
                print(f"{number.name}: exit {again.returncode}, nothing of the run left "
                      f"{time.monotonic() - sent:.2f} s after the signal; said:\n{stderr}",
                      file=sys.stderr)
                self.assertIsNotNone(gone, processes_of(marker, runs))
                self.assertEqual(processes_of(marker, runs), [])
                self.assertEqual(again.returncode, status, stderr)
                self.assertIn(f"hourvane-judge: ended by {number.name}; the tables hold the "
                              "earlier results and what was judged completely", stderr)
                self.assertRegex(stderr, r"hourvane-judge: late, task edge, test [0-9]+: "
                                         r"interrupted \([0-9]+ of 14 tests not judged; the "
                                         r"earlier results stay\)")
                for name in ("mixed", "right"):
                    self.assertIn(f"hourvane-judge: {name}, task profit, test 1: not judged: "
                                  "the run was ended first (14 of 14 tests not judged; the "
                                  "earlier results stay)", stderr)
                self.assertNotIn("Traceback", stderr)
                self.assertEqual(read_text(os.path.join(results, "standings.csv")), before)
                self.assertEqual(sorted(os.listdir(os.path.join(results, "work"))),
                                 ["late", "mixed", "right"])
                self.assertEqual([entry for entry in os.listdir(results)
                                  if entry.startswith(".run-")], [])
                self.assertEqual(os.listdir(runs), [])

    def test_a_judge_killed_leaves_nothing_running_and_the_next_run_removes_its_leftovers(self):
        contest = slow_contest(os.path.join(self.folder, "slow"))
        results = os.path.join(self.folder, "killed")
        runs = os.path.join(self.folder, "killed-runs")
        killed = self.start(contest, results, self.environment("killed", runs), "--jobs", "1")
        # The judge, its watcher, parallel, the worker, the job, its helper, the runner, the
        # program, at the least, once the first program runs: on a busy machine, or in a build
        # with the sanitizers, that may take seconds.
        deadline = time.monotonic() + 60
        running = processes_of("killed", runs)
        while len(running) < 8 and killed.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
            running = processes_of("killed", runs)
        self.assertGreaterEqual(len(running), 8, running)
        sent = time.monotonic()
        killed.kill()
        # Only the judge is waited for: what it started holds its output open as long as it runs.
        killed.wait(timeout=60)
        killed.stdout.close()
        killed.stderr.close()
        gone = wait_until_gone("killed", runs, 20)
        print(f"kill -9: nothing of the run left {time.monotonic() - sent:.2f} s after",
              file=sys.stderr)
        self.assertIsNotNone(gone, processes_of("killed", runs))
        stages = [entry for entry in os.listdir(results) if entry.startswith(".run-")]
        self.assertEqual(len(stages), 1)
        self.assertNotEqual(os.listdir(runs), [])
        # The next run of the same results folder removes what the killed one left, and says so.
        next_run = judge(self.command, contest, "--jobs", "2", "--results", results,
                         "--contestants", "right", environment=self.environment("next", runs))
        self.assertEqual(next_run.returncode, 0, next_run.stderr)
        self.assertIn(f"hourvane-judge: removed what an earlier run that did not end left: "
                      f"{os.path.join(results, stages[0])}", next_run.stderr)
        self.assertEqual([entry for entry in os.listdir(results) if entry.startswith(".run-")],
                         [])
        self.assertEqual(os.listdir(runs), [])


class OneJudgePerFolder(Suite):
    def test_two_judges_on_one_folder_one_judges_the_other_says_who_holds_it(self):
        results = os.path.join(self.folder, "shared")
        runs = os.path.join(self.folder, "shared-runs")
        for wait in ([], ["--wait"]):
            with self.subTest(wait=bool(wait)):
                environment = self.environment("shared", runs)
                judges = [self.start(EXAMPLE, results, environment, "--jobs", "3", *wait)
                          for _ in range(2)]
                ends = [(run.communicate(timeout=120)[1], run.returncode)[::-1]
                        for run in judges]
                statuses = sorted(status for status, _ in ends)
                said = "\n".join(text for _, text in ends)
                self.assertNotIn("Traceback", said)
                if wait:
                    self.assertEqual(statuses, [0, 0], said)
                    self.assertRegex(said, r"hourvane-judge: waiting for hourvane-judge \(pid "
                                           r"[0-9]+ on .*, since .*\), which judges into "
                                           + re.escape(results))
                else:
                    self.assertEqual(statuses, [0, 1], said)
                    self.assertRegex(said, r"hourvane-judge: " + re.escape(results)
                                     + r" is being judged by hourvane-judge \(pid [0-9]+ on .*, "
                                       r"since .*\): wait for it \(--wait\) or name another "
                                       r"--results")
                self.assertEqual(read_text(os.path.join(results, "standings.csv")),
                                 EXPECTED_STANDINGS)
                self.assertEqual([entry for entry in os.listdir(results)
                                  if entry.endswith(".new") or entry.startswith(".run-")], [])
                self.assertEqual(os.listdir(runs), [])

    def test_a_lock_held_on_for_a_judge_that_is_gone_is_waited_for(self):
        results = os.path.join(self.folder, "gone-holder")
        runs = os.path.join(self.folder, "gone-holder-runs")
        first = judge(self.command, EXAMPLE, "--jobs", "3", "--results", results,
                      environment=self.environment("gone-first", runs))
        self.assertEqual(first.returncode, 0, first.stderr)
        # What a judge killed outright leaves for a moment: its lock, held on by the watcher
        # that ends what it started, and its own pid gone.
        gone = subprocess.Popen(["true"])
        gone.wait()
        holding = subprocess.Popen(
            [sys.executable, "-c", "import fcntl, os, socket, sys, time\n"
             "file = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
             "fcntl.flock(file, fcntl.LOCK_EX)\n"
             "os.ftruncate(file, 0)\n"
             "os.pwrite(file, f'{sys.argv[2]} {socket.gethostname()} 2027-01-04 "
             "12:00:00 UTC'.encode(), 0)\n"
             "print(flush=True)\n"
             "time.sleep(2)\n",
             os.path.join(results, ".hourvane-judge.lock"), str(gone.pid)],
            stdout=subprocess.PIPE, text=True)
        try:
            holding.stdout.readline()
            again = judge(self.command, EXAMPLE, "--jobs", "3", "--results", results,
                          environment=self.environment("gone-again", runs))
        finally:
            holding.wait()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn(f"hourvane-judge: waiting for hourvane-judge (pid {gone.pid} on "
                      f"{socket.gethostname()}, since 2027-01-04 12:00:00 UTC; it is gone, and "
                      f"what it started is being ended), which judges into {results}",
                      again.stderr)
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), EXPECTED_STANDINGS)

    def test_a_folder_that_holds_another_contests_results_is_refused(self):
        runs = os.path.join(self.folder, "two-contests-runs")
        first, second = (os.path.join(self.folder, name) for name in ("first", "second"))
        shutil.copytree(EXAMPLE, first)
        shutil.copytree(EXAMPLE, second)
        results = os.path.join(self.folder, "two-contests")
        environment = self.environment("two-contests", runs)
        done = judge(self.command, first, "--jobs", "3", "--results", results,
                     environment=environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        before = read_text(os.path.join(results, "standings.csv"))
        refused = judge(self.command, second, "--jobs", "3", "--results", results,
                        environment=environment)
        self.assertEqual(refused.returncode, 1, refused.stderr)
        self.assertEqual(refused.stderr.splitlines()[-1],
                         f"hourvane-judge: {results} holds the results of another contest, "
                         f"{first}: name a new or empty folder with --results")
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), before)
        # Its own contest, moved with its results in it or moved away from them, judges there.
        own = os.path.join(second, "results")
        self.assertEqual(judge(self.command, second, "--jobs", "3",
                               environment=environment).returncode, 0)
        moved = os.path.join(self.folder, "second-moved")
        os.rename(second, moved)
        self.assertEqual(judge(self.command, moved, "--jobs", "3",
                               environment=environment).returncode, 0)
        self.assertFalse(os.path.exists(own))
        os.rename(first, os.path.join(self.folder, "first-moved"))
        again = judge(self.command, moved, "--jobs", "3", "--results", results,
                      environment=environment)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), EXPECTED_STANDINGS)


# What a machine does to the work folders before they go back.
RETURNING = 'case $command in *"rsync --server --sender"*) '
MACHINE_FAULTS = {
    "truncates": RETURNING + "find . -path '*/work/*/reports/*.test' -exec sh -c 'for file; do "
                             "truncate -s $(($(stat -c %s \"$file\") / 2)) \"$file\"; done' "
                             "sh {} + ;; esac",
    "empties": RETURNING + "find . -path '*/work/*/reports/*.run' -exec truncate -s 0 {} + ;; "
                           "esac",
    # Says that it could not finish each contestant, and not why (a disk too full to say it).
    "stops": RETURNING + "find . -path '*/work/*/reports' -type d -exec sh -c 'for folder; do "
                         ": > \"${folder%/reports}/not-judged\"; done' sh {} + ;; esac",
    "forges": RETURNING + "for board in $(find . -path '*/work/*/TEMP'); do "
                          "{ printf '255 255 255\\r\\n'; tail -n +2 \"$board\"; } > board.new "
                          "&& mv board.new \"$board\"; done ;; esac",
}


class FaultyMachines(Suite):
    def test_what_a_machine_sends_back_wrong_is_a_test_not_judged_named_with_the_machine(self):
        cases = (
            ("truncates", r"task profit, test 1: its test report cut short \(its last line "
                          r"has no end\) \(as it came back from truncates\)"),
            ("empties", r"task profit, test 1: its run report came back empty from empties"),
            ("stops", r"task edge, test 7: its job could not finish it \(as it came back from "
                      r"stops\)"),
            ("forges", r"task profit, test 4: TEMP says 255 points on line 1, and the marks of "
                       r"its tests make [0-9]+ \(as it came back from forges\)"),
        )
        for machine, line in cases:
            with self.subTest(machine=machine):
                environment, options = self.machines(machine, machine)
                results = os.path.join(self.folder, f"from-{machine}")
                # One job at a time: a work folder is changed only as it goes back.
                run = judge(self.command, EXAMPLE, "--jobs", "1", "--results", results,
                            *options, environment=environment)
                print(f"{machine}: exit {run.returncode}; said:\n{run.stderr}", file=sys.stderr)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertNotIn("Traceback", run.stderr)
                for name in ("late", "mixed", "right"):
                    self.assertRegex(run.stderr, f"hourvane-judge: {name}, {line}")
                rows = read_csv(os.path.join(results, "results.csv"))
                # No row of a test not judged, and no row without a verdict or a mark.
                self.assertEqual([row for row in rows[1:-1] if not row[8] or not row[9]], [])
                if machine in ("forges", "stops"):
                    judged_tests = 14 - (3 if machine == "forges" else 1)
                    self.assertEqual(len(rows), 1 + 3 * judged_tests + 1)
                self.assertEqual(rows[-1][0], "INCOMPLETE")
                standings = read_csv(os.path.join(results, "standings.csv"))
                self.assertEqual(standings[-1][0], "INCOMPLETE")
                sums = {row[0]: int(row[4]) for row in standings[1:-1]}
                self.assertLessEqual(max(sums.values(), default=0), 25, standings)


    def test_what_came_back_wrong_is_judged_again_on_another_machine(self):
        environment, options = self.machines("again", "truncates", "ok")
        results = os.path.join(self.folder, "judged-again")
        run = judge(self.command, EXAMPLE, "--jobs", "1", "--results", results, *options,
                    environment=environment)
        print(f"truncates and ok: exit {run.returncode}; said:\n{run.stderr}", file=sys.stderr)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.stderr, r"hourvane-judge: [a-z]+, task profit, test 1: its test "
                                     r"report cut short \(its last line has no end\) \(as it came "
                                     r"back from truncates\): judged again on ok\n")
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), EXPECTED_STANDINGS)


class TheContestAsItWas(Suite):
    def test_a_file_changed_during_the_run_is_named_and_what_it_touched_is_not_judged(self):
        cases = (
            # (the file rewritten, the contestants whose judging it touched)
            ("answers/easy.r3", ("late", "mixed", "right")),
            ("contestants/right/easy.sh", ("right",)),
        )
        for changed, touched in cases:
            with self.subTest(changed=changed):
                contest = os.path.join(self.folder, "changed-" + changed.replace("/", "-"))
                shutil.copytree(EXAMPLE, contest)
                results = os.path.join(contest, "results")
                run = self.start(contest, results, dict(os.environ), "--jobs", "1")
                # In the midst of the first contestant (late), before the others start.
                time.sleep(1.5)
                path = os.path.join(contest, changed)
                with open(path, "r+b") as rewritten:
                    text = rewritten.read()
                    rewritten.seek(0)
                    rewritten.write(text)
                _, stderr = run.communicate(timeout=120)
                print(f"{changed} rewritten: exit {run.returncode}; said:\n{stderr}",
                      file=sys.stderr)
                self.assertEqual(run.returncode, 1, stderr)
                self.assertIn(f"hourvane-judge: {contest}/{changed} changed during the run: what "
                              "it touched is not judged", stderr)
                for name in ("late", "mixed", "right"):
                    said = (f"hourvane-judge: {name}, not judged: the contest changed during its "
                            "judging (named above) (14 of 14 tests not judged)")
                    if name in touched:
                        self.assertIn(said, stderr)
                    else:
                        self.assertNotIn(f"hourvane-judge: {name}, ", stderr)
                rows = read_csv(os.path.join(results, "results.csv"))
                self.assertEqual({row[0] for row in rows[1:-1]},
                                 {"late", "mixed", "right"} - set(touched))
                self.assertEqual(rows[-1], ["INCOMPLETE",
                                            f"{14 * len(touched)} of 42 tests not judged"])


class ReportsReadWhole(unittest.TestCase):
    """What is not a report the runner or the scorer writes whole is a fault, its test not
    judged; so is a scoreboard that disagrees with the tests' marks."""

    RUN = "status:OK\nexitcode:0\nticks:1\ntime:0.004\ntime-wall:0.010\nmax-rss:1520\n"
    TEST = "task:easy\ntest:1\nslot:2\nverdict:passed\nmark:2\ntotal:2\n"
    TEMP = "0 2 0\r\n\r\n2\r\n\r\n"

    def read(self, run, test, board):
        with tempfile.TemporaryDirectory() as work:
            for name, text in (("reports/easy.1.run", run), ("reports/easy.1.test", test),
                               ("TEMP", board)):
                write_file(os.path.join(work, name), text)
            outcome, missing = reports.read_work(work, "ann", (Task("easy", "1", "2", 2, 1),))
        return outcome, missing

    def test_each_fault_is_named_and_its_test_not_judged(self):
        cases = (
            ("whole", self.RUN, self.TEST, self.TEMP, None),
            ("run cut in a line", self.RUN[:-5], self.TEST, self.TEMP,
             "its run report cut short (its last line has no end)"),
            ("run cut at a line's end", self.RUN.rsplit("max-rss", 1)[0], self.TEST, self.TEMP,
             "its run report has no max-rss"),
            ("run without its status", self.RUN.replace("status:OK\n", ""), self.TEST, self.TEMP,
             "its run report has no status"),
            ("garbage", "\x00\x01\n", self.TEST, self.TEMP,
             "its run report holds a line that is no key:value ('\\x00\\x01')"),
            ("run time not seconds", self.RUN.replace("0.004", "soon"), self.TEST, self.TEMP,
             "its run report has the time 'soon'"),
            ("test without its total", self.RUN, self.TEST.replace("total:2\n", ""), self.TEMP,
             "its test report has no total"),
            ("another test's report", self.RUN, self.TEST.replace("test:1", "test:2"), self.TEMP,
             "its test report is of test '2'"),
            ("total not its mark's", self.RUN, self.TEST.replace("total:2", "total:9"),
             self.TEMP.replace("0 2 0", "0 9 0"),
             "its test report has the total 9, and its mark 2 makes 2"),
            ("TEMP forged", self.RUN, self.TEST, self.TEMP.replace("0 2 0", "255 255 255"),
             "TEMP says 255 points on line 2, and the marks of its tests make 2"),
            ("TEMP's points on a line no task holds", self.RUN, self.TEST,
             self.TEMP.replace("0 2 0", "7 2 0"), "TEMP says 7 points on line 1, which no task holds"),
        )
        for case, run, test, board, fault in cases:
            with self.subTest(case=case):
                outcome, missing = self.read(run, test, board)
                if fault is None:
                    self.assertEqual((outcome.faults, missing), ((), []))
                    self.assertEqual(([t.points for t in outcome.tests], outcome.sum), ([2], 2))
                else:
                    self.assertEqual(outcome.faults, (("easy", 1, fault),))
                    self.assertEqual(missing, [("easy", 1)])
                    self.assertEqual((outcome.tests, outcome.sum), ((), 0))


@unittest.skipUnless(os.geteuid() == 0, "mounting a small disk needs root")
class TheJudgesEnvironment(Suite):
    def test_a_temporary_folder_that_cannot_be_used_is_named_before_anything_is_judged(self):
        plain_file = os.path.join(self.folder, "tmp-is-a-file")
        write_file(plain_file, "")
        for temporary in (os.path.join(self.folder, "no-such-tmp"), plain_file):
            with self.subTest(temporary=temporary):
                results = os.path.join(self.folder, "tmp-results")
                run = judge(self.command, EXAMPLE, "--jobs", "2", "--results", results,
                            environment=dict(os.environ, TMPDIR=temporary))
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr.splitlines()[-1],
                                 f"hourvane-judge: TMPDIR {temporary} is no folder to write in: "
                                 "GNU parallel and the jobs keep their temporary files there "
                                 "(name one, or unset TMPDIR)")
                self.assertFalse(os.path.exists(results))


class FullDisks(Suite):
    def mounted(self, folder, size):
        os.makedirs(folder, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs: {mounted.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", folder])

    def test_a_machine_whose_folder_is_full_is_named_with_the_folder(self):
        environment, options = self.machines("full", "full")
        disk = os.path.join(self.folder, "machines-full", "full")
        self.mounted(disk, "1m")
        # Room for the answers, the inputs and the job, and for little else.
        write_file(os.path.join(disk, "filled"), "x" * 900000)
        results = os.path.join(self.folder, "from-full")
        run = judge(self.command, EXAMPLE, "--jobs", "1", "--results", results, *options,
                    environment=environment)
        print(f"full machine: exit {run.returncode}; said:\n{run.stderr}", file=sys.stderr)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertNotIn("Traceback", run.stderr)
        for name in ("late", "mixed", "right"):
            self.assertRegex(run.stderr, f"hourvane-judge: {name}, task profit, test 1: the disk "
                                         r"of full is full, in \.hourvane-judge/[^ ]+ \(its job "
                                         r"said so above\)")
        self.assertEqual(read_csv(os.path.join(results, "standings.csv"))[-1][0], "INCOMPLETE")

    def test_a_full_results_disk_is_named_as_a_full_disk(self):
        disk = os.path.join(self.folder, "results-disk")
        # Less than the kept outputs of one contestant (each cut at 64 KiB, 14 tests).
        self.mounted(disk, "512k")
        contest = os.path.join(self.folder, "big-outputs")
        shutil.copytree(EXAMPLE, contest)
        for task in ("profit", "easy", "edge"):
            write_file(os.path.join(contest, "contestants", "big", task),
                       f"#!/bin/sh\nhead -c 300000 /dev/zero > {task}.res\n", 0o755)
        results = os.path.join(disk, "results")
        run = judge(self.command, contest, "--jobs", "1", "--results", results,
                    environment=self.environment("full-results", os.path.join(self.folder,
                                                                            "full-results-runs")))
        print(f"full results disk: exit {run.returncode}; said:\n{run.stderr}", file=sys.stderr)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertNotIn("Traceback", run.stderr)
        self.assertNotIn(": None", run.stderr)
        stage = re.escape(results) + r"/\.run-[^/ ]+"
        # Its work folder, judged in memory, does not fit the results disk.
        self.assertRegex(run.stderr, r"hourvane-judge: big, task profit, test 1: the disk of "
                                     rf"this machine is full, in {stage}/work( \([0-9]+ KiB "
                                     r"free\))?: its work folder could not be put there \(14 of "
                                     r"14 tests not judged\)")
        self.assertNotIn("0 of 4 contestants not judged completely", run.stderr)

    def test_a_full_work_folder_is_named_as_the_disk_that_is_full(self):
        disk = os.path.join(self.folder, "work-disk")
        self.mounted(disk, "48k")
        contest = os.path.join(self.folder, "full-work")
        shutil.copytree(EXAMPLE, contest)
        for task in ("profit", "easy", "edge"):
            write_file(os.path.join(contest, "contestants", "big", task),
                       f"#!/bin/sh\nhead -c 60000 /dev/zero > {task}.res\n", 0o755)
        results = os.path.join(self.folder, "full-work-results")
        run = judge(self.command, contest, "--jobs", "1", "--results", results, "--contestants",
                    "big", "--work-folder", disk,
                    environment=self.environment("full-work", os.path.join(self.folder,
                                                                         "full-work-runs")))
        print(f"full work folder: exit {run.returncode}; said:\n{run.stderr}", file=sys.stderr)
        self.assertEqual(run.returncode, 1, run.stderr)
        # The disk that is full is the work folder's, not the results folder's.
        self.assertRegex(run.stderr, r"hourvane-judge: big, task profit, test [0-9]+: the disk of "
                                     r"this machine is full, in " + re.escape(disk)
                                     + r"/hourvane-judge-work\.[^/ ]+/0 \(its job said so "
                                       r"above\) \([0-9]+ of 14 tests not judged\)")
        self.assertNotIn(f"full, in {results}", run.stderr)


class ProgramsNamed(Suite):
    def test_a_runner_or_scorer_that_cannot_run_stops_the_judge_in_one_line_first(self):
        not_a_program = os.path.join(self.folder, "scorer.txt")
        write_file(not_a_program, "not a program\n")
        cases = (
            ("SCORER", "/nowhere/scorer", "no such file"),
            ("HOURVANE", "/nowhere/Hourvane", "no such file"),
            ("SCORER", not_a_program, "not a program this judge can run"),
            ("HOURVANE", self.folder, "not a program this judge can run"),
            ("SCORER", "no-scorer-of-this-name", "not found on PATH"),
        )
        for number, (variable, named, why) in enumerate(cases):
            with self.subTest(variable=variable, named=named):
                results = os.path.join(self.folder, f"named-{number}")
                run = judge(self.command, EXAMPLE, "--results", results,
                            environment=dict(os.environ, **{variable: named}))
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr, f"hourvane-judge: {variable} names {named}: {why}; "
                                             "nothing was judged\n")
                self.assertFalse(os.path.exists(results))


class NamesThatFit(Suite):
    def test_names_that_would_not_fit_or_look_the_same_are_refused_before_anything_is_judged(self):
        long_name = "n" * 250
        cases = (
            ("too long", (long_name,),
             f"/contestants/{long_name}: the name makes the file name contestant-{long_name}"
             ".html.new of 270 bytes, over the 255 that the file system of RESULTS allows"),
            ("NFC and NFD", ("Jos\u00e9", "Jose\u0301"),
             "/contestants/Jose\u0301 (Jose\\u0301) and contestants/Jos\u00e9 (Jos\\xe9): the "
             "same name once normalised (NFC): they would look the same in the tables"),
        )
        for case, names, line in cases:
            with self.subTest(case=case):
                contest = os.path.join(self.folder, f"names-{case}")
                shutil.copytree(EXAMPLE, contest)
                for name in names:
                    shutil.copytree(os.path.join(EXAMPLE, "contestants", "right"),
                                    os.path.join(contest, "contestants", name))
                results = os.path.join(self.folder, f"names-{case}-results")
                run = judge(self.command, contest, "--results", results)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(f"hourvane-judge: {contest}" + line.replace("RESULTS", results),
                              run.stderr)
                self.assertIn(f"hourvane-judge: {contest} is not judged: the problems are "
                              "above", run.stderr)
                self.assertNotIn("Traceback", run.stderr)
                self.assertEqual(os.listdir(os.path.join(results, "work")), [])

    def test_a_folder_whose_path_holds_a_colon_is_refused_before_anything_is_judged(self):
        # The box is told the folders to hide (the contest's answers and inputs, the work
        # folders) in a colon-separated list: each job refused such a folder for itself.
        colon = os.path.join(self.folder, "contest:2027")
        shutil.copytree(EXAMPLE, colon)
        work = os.path.join(self.folder, "work:2027")
        os.mkdir(work)
        results = os.path.join(self.folder, "colon-results")
        for contest, options, named in ((colon, (), colon), (colon, ("--as-judge",), colon),
                                        (EXAMPLE, ("--work-folder", work), work)):
            with self.subTest(contest=contest, options=options):
                run = judge(self.command, contest, "--jobs", "2", "--results", results,
                            *options)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr.splitlines()[-1],
                                 f"hourvane-judge: {named}: its path holds a colon, and the box "
                                 "cannot hide a folder so named from the programs: name one "
                                 "without")
                self.assertFalse(os.path.exists(results))

    def test_a_name_given_twice_is_judged_once(self):
        results = os.path.join(self.folder, "twice")
        run = judge(self.command, EXAMPLE, "--results", results, "--contestants", "right",
                    "mixed", "right")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.count("hourvane-judge: right judged"), 1, run.stdout)
        self.assertEqual(len(read_csv(os.path.join(results, "results.csv"))), 1 + 2 * 14)

    def test_names_of_one_letter_case_where_the_file_system_folds_case(self):
        contest = Contest(self.folder, (), ("Ada", "ADA", "ada", "bob"))
        self.assertEqual(names_fit.problems(contest, self.folder, case_folds=True),
                         ["contestants/Ada and contestants/ADA and contestants/ada: names that "
                          f"differ only in letter case, which the file system of {self.folder} "
                          "does not tell apart"])
        self.assertEqual(names_fit.problems(contest, self.folder, case_folds=False), [])
        # This machine's temporary folder tells letter case apart, and its names stay.
        self.assertFalse(names_fit.folds_case(self.folder))
        self.assertEqual(names_fit.problems(contest, self.folder), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
