"""A judge who is not root but whose user has subordinate ids (/etc/subuid, /etc/subgid, as
Debian's useradd gives them; newuidmap and newgidmap of the uidmap package): each job slot's
programs run as a subordinate id of their own, own nothing of the judge's, and what they make
is the judge's to read and remove after the run. The test makes a real user for the judge
(once; it stays for the next run) and becomes it. Skipped when not root, or where useradd or
the uidmap tools are missing.
Usage: judge_subordinate_ids_test.py BUILD_DIR"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from judge_test_support import EXAMPLE, install, read_csv

BUILD = sys.argv.pop(1)
JUDGE = "hvtestjudge"
CHILD = os.path.join(BUILD, "tests", "child_helper")
TASKS = ("profit", "easy", "edge")


def subordinate_range(name):
    """(first, count) of the user's subordinate uids, when its subgids are the same range."""
    ranges = []
    for path in ("/etc/subuid", "/etc/subgid"):
        with open(path, encoding="utf-8") as given:
            ranges.append([tuple(int(field) for field in line.strip().split(":")[1:3])
                           for line in given if line.split(":")[0] == name])
    same = [given for given in ranges[0] if given in ranges[1]]
    return same[0] if same else None


def judge_user():
    """The test's judge, made as useradd makes a user (subordinate ids included) where missing."""
    try:
        pwd.getpwnam(JUDGE)
    except KeyError:
        # Another copy of the suite may make it at the same moment: either one does.
        subprocess.run(["useradd", "--create-home", "--shell", "/bin/sh", JUDGE],
                       capture_output=True, check=False)
    return pwd.getpwnam(JUDGE)


def write_program(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as program:
        program.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


class SubordinateIds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the test makes a user and becomes it, which takes root")
        if not shutil.which("useradd") or not all(
                os.access(tool, os.X_OK) for tool in ("/usr/bin/newuidmap", "/usr/bin/newgidmap")):
            raise unittest.SkipTest("needs useradd, newuidmap and newgidmap (uidmap)")
        cls.user = judge_user()
        cls.range = subordinate_range(JUDGE)
        if cls.range is None:
            raise unittest.SkipTest(f"useradd gave {JUDGE} no subordinate ids here")
        cls.folder = tempfile.mkdtemp()
        os.chmod(cls.folder, 0o755)
        cls.command = install(BUILD, os.path.join(cls.folder, "prefix"))
        cls.runner = os.path.join(cls.folder, "prefix", "bin", "Hourvane")
        cls.child = os.path.join(cls.folder, "child_helper")
        shutil.copy(CHILD, cls.child)
        os.chmod(cls.child, 0o755)
        # The judge's key, as ssh-keygen leaves it.
        cls.home = cls.user.pw_dir
        ssh = os.path.join(cls.home, ".ssh")
        os.makedirs(ssh, exist_ok=True)
        cls.key = os.path.join(ssh, "id_ed25519")
        with open(cls.key, "w", encoding="utf-8") as key:
            key.write("the judge's own key\n")
        for path in (ssh, cls.key):
            os.chown(path, cls.user.pw_uid, cls.user.pw_gid)
        os.chmod(ssh, 0o700)
        os.chmod(cls.key, 0o600)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def as_judge(self, words, folder, **variables):
        environment = dict(PATH="/usr/bin:/bin", HOME=self.home, LC_ALL="C.UTF-8", **variables)
        return subprocess.run(words, env=environment, user=self.user.pw_uid,
                              group=self.user.pw_gid, extra_groups=[], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, cwd=folder)

    def work_folder(self):
        folder = tempfile.mkdtemp(dir=self.folder)
        os.chown(folder, self.user.pw_uid, self.user.pw_gid)
        # Open to the program's id, as the judge lays out its run folders.
        os.chmod(folder, 0o1777)
        return folder

    def read(self, folder, name):
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as file:
            return file.read()

    def test_the_program_runs_as_the_id_and_reaches_nothing_of_the_judges(self):
        first, _ = self.range
        sub = str(first + 7)
        # The judge shows the program its home (a language installed there): the key in it,
        # the judge's alone, is out of reach of the subordinate id, in reach of the judge's own.
        rows = (("as a subordinate id", {"HOURVANE_USER": sub}, f"{sub} {sub} 0", "missing"),
                ("as the judge's own user", {}, f"{self.user.pw_uid} {self.user.pw_gid} 0",
                 "the judge's own key\n"))
        for what, variables, ids, key in rows:
            with self.subTest(what):
                folder = self.work_folder()
                run = self.as_judge([self.runner, "2", self.child, "ids", "ids.txt", "copy",
                                     self.key, "key.txt"], folder, HOURVANE_REPORT="run.rep",
                                    HOURVANE_SHOW=self.home, HOURVANE_REQUIRE_BOX="1", **variables)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn("status:OK", self.read(folder, "run.rep"))
                self.assertEqual(self.read(folder, "ids.txt"), ids)
                self.assertEqual(self.read(folder, "key.txt"), key)

    def test_what_the_program_made_is_the_judges_to_read_and_remove(self):
        folder = self.work_folder()
        program = os.path.join(self.folder, "closing.sh")
        write_program(self.folder, "closing.sh",
                      "umask 077\necho answer > own.res\n"
                      "mkdir -p closed/deeper && echo x > closed/deeper/inner && chmod 0 closed/deeper closed\n")
        run = self.as_judge([self.runner, "2", program], folder, HOURVANE_USER=str(self.range[0] + 3))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(os.stat(os.path.join(folder, "own.res")).st_uid, self.range[0] + 3)
        taken = self.as_judge(["sh", "-c", "cat own.res && rm -r closed own.res && ls -A"], folder)
        self.assertEqual(taken.returncode, 0, taken.stderr)
        self.assertEqual(taken.stdout, "answer\nHourvane.Txt\n")

    def test_an_id_that_is_not_the_judges_is_refused(self):
        first, count = self.range
        for user in (str(first + count), str(self.user.pw_uid), "0", JUDGE):
            with self.subTest(user):
                folder = self.work_folder()
                run = self.as_judge([self.runner, "1", "/bin/true"], folder, HOURVANE_USER=user)
                self.assertEqual(run.returncode, 5, run.stderr)
                self.assertIn(f"cannot run the program as HOURVANE_USER {user}", run.stderr)
                self.assertFalse(os.path.exists(os.path.join(folder, "Hourvane.Txt")))

    def test_the_process_limit_holds_for_the_id_alone(self):
        # Without a control group, RLIMIT_NPROC: counted for the program's id, not the judge's.
        folder = self.work_folder()
        run = self.as_judge([self.runner, "3", self.child, "forkmax", "200", "made.txt"], folder,
                            HOURVANE_USER=str(self.range[0] + 11), HOURVANE_PROCESSES="20")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertLessEqual(int(self.read(folder, "made.txt")), 20)

    def test_programs_that_fill_the_signal_queue_do_not_stop_a_neighbours_runner(self):
        # Queued signals in a user namespace count for its owner too (the judge's user): two
        # programs that queue them until refused fill a judge's RLIMIT_SIGPENDING of 200, and
        # the runner beside them still keeps its limit.
        limited = ["/usr/bin/prlimit", "--sigpending=200", self.runner]
        fillers = []
        folders = []
        for number in (1, 2):
            folder = self.work_folder()
            folders.append(folder)
            environment = dict(PATH="/usr/bin:/bin", HOURVANE_USER=str(self.range[0] + 20 + number))
            fillers.append(subprocess.Popen(
                limited + ["4", self.child, "sigqueue", "queued.txt", "write", "full.txt", "yes",
                           "sleep", "3000"], env=environment, user=self.user.pw_uid,
                group=self.user.pw_gid, extra_groups=[], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder))
        try:
            for folder in folders:
                for _ in range(300):
                    if os.path.exists(os.path.join(folder, "full.txt")):
                        break
                    time.sleep(0.01)
            self.assertEqual([os.path.exists(os.path.join(folder, "full.txt")) for folder in folders],
                             [True, True])
            beside = self.work_folder()
            run = self.as_judge(limited + ["1", self.child, "write", "ran", "yes", "loop"], beside)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(self.read(beside, "ran"), "yes")
            ticks = int(self.read(beside, "Hourvane.Txt").split()[0])
            self.assertTrue(18 <= ticks <= 20, ticks)
        finally:
            for filler in fillers:
                filler.wait()

    def delegated_groups(self):
        """Folders of cgroup v1's memory and pids hierarchies below this test's own groups, made
        the judge's, as a machine delegates groups to a user; None where there are none."""
        folders = []
        with open("/proc/self/cgroup", encoding="utf-8") as own:
            lines = [line.strip().split(":", 2) for line in own]
        for controller in ("memory", "pids"):
            mount = f"/sys/fs/cgroup/{controller}"
            below = [path for _, names, path in lines if controller in names.split(",")]
            if not below or not os.path.isdir(mount):
                return None
            folder = os.path.join(mount + below[0], f"hvtest-judge-{os.getpid()}")
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["chown", "-R", f"{self.user.pw_uid}:{self.user.pw_gid}", folder], check=True)
            folders.append(folder)
        return folders

    def test_a_task_without_a_memory_column_runs_under_256_mib_where_a_group_is_delegated(self):
        # Touches 2 GiB, then writes the right answer: under the default it never gets there.
        contest = os.path.join(self.folder, "memory")
        shutil.copytree(EXAMPLE, contest)
        shutil.rmtree(os.path.join(contest, "contestants"))
        write_program(os.path.join(contest, "contestants", "hog"), "easy",
                      "exec /usr/bin/python3 -c \"import sys; block = b'x' * (2 << 30); "
                      "a, b = map(int, sys.stdin.read().split()); "
                      "open('easy.res', 'w', newline='').write(f'{a + b}\\r\\n')\"\n")
        subprocess.run(["chown", "-R", f"{self.user.pw_uid}:{self.user.pw_gid}", contest], check=True)
        groups = self.delegated_groups()
        if groups is None:
            self.skipTest("no cgroup v1 memory and pids hierarchies to delegate here")
        try:
            for delegated in (True, False):
                with self.subTest(delegated=delegated):
                    results = os.path.join(self.folder, f"results-memory-{delegated}")
                    os.mkdir(results)
                    os.chown(results, self.user.pw_uid, self.user.pw_gid)
                    enter = "".join(f'echo $$ > "{group}/cgroup.procs"; ' for group in groups)
                    run = subprocess.run(
                        ["sh", "-c", (enter if delegated else "") + 'exec "$@"', "sh", "setpriv",
                         f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups",
                         self.command, contest, "--jobs", "1", "--results", results,
                         "--contestants", "hog"],
                        env=dict(PATH="/usr/bin:/bin", HOME=self.home, LC_ALL="C.UTF-8"),
                        stdin=subprocess.DEVNULL, capture_output=True, text=True, cwd=self.folder)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    rows = [row for row in read_csv(os.path.join(results, "results.csv"))[1:]
                            if row[1] == "easy"]
                    self.assertEqual(len(rows), 3)
                    if delegated:
                        self.assertNotIn("without a memory limit", run.stderr)
                        for row in rows:
                            self.assertNotEqual(row[3], "OK", row)
                            self.assertEqual(row[10], "0", row)
                            self.assertLessEqual(int(row[14] or 0), 262144 + 16384, row)
                    else:
                        # No limit: it holds far more than 256 MiB by the end of its second.
                        self.assertEqual(run.stderr.count("runs without a memory limit"), 1, run.stderr)
                        for row in rows:
                            self.assertGreater(int(row[7]), 262144 + 16384, row)
        finally:
            for group in groups:
                for inner in sorted((os.path.join(group, name) for name in os.listdir(group)
                                     if os.path.isdir(os.path.join(group, name))), reverse=True):
                    os.rmdir(inner)
                os.rmdir(group)

    def spy_contest(self):
        contest = os.path.join(self.folder, "contest")
        if os.path.isdir(contest):
            return contest
        shutil.copytree(EXAMPLE, contest)
        for task in TASKS:
            # Says who it runs as, tries to rewrite its input and to read the judge's key.
            write_program(os.path.join(contest, "contestants", "spy"), task,
                          "id -u >&2\n"
                          f"chmod u+w {task}.in 2>/dev/null\n"
                          f"if (echo 1 >> {task}.in) 2>/dev/null; then echo wrote-input >&2; fi\n"
                          f"cat {self.key} >&2 2>/dev/null\n"
                          f"echo 0 > {task}.res\n")
        subprocess.run(["chown", "-R", f"{self.user.pw_uid}:{self.user.pw_gid}", contest], check=True)
        return contest

    def test_the_judge_runs_each_slot_as_a_subordinate_id(self):
        contest = self.spy_contest()
        results = os.path.join(self.folder, "results")
        os.mkdir(results)
        os.chown(results, self.user.pw_uid, self.user.pw_gid)
        run = self.as_judge([self.command, contest, "--jobs", "3", "--results", results], self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("subordinate ids", run.stderr)
        standings = {row[0]: row[4] for row in read_csv(os.path.join(results, "standings.csv"))[1:]}
        self.assertEqual(standings, {"right": "25", "mixed": "10", "late": "0", "spy": "0"})
        first, count = self.range
        outputs = os.path.join(results, "work", "spy", "outputs")
        for task, tests in (("profit", 4), ("easy", 3), ("edge", 7)):
            for test in range(1, tests + 1):
                said = self.read(outputs, f"{task}.{test}.stderr").split()
                self.assertTrue(first <= int(said[0]) < first + count, said)
                self.assertEqual(said[1:], [], f"{task} test {test}")
        self.assertEqual(os.listdir(contest + "/inputs"), os.listdir(EXAMPLE + "/inputs"))

    def test_a_judge_without_subordinate_ids_says_so_once(self):
        contest = self.spy_contest()
        results = os.path.join(self.folder, "results-without")
        # A user of no entry, hence of no subordinate ids.
        os.mkdir(results)
        os.chown(results, 2100999601, 2100999601)
        run = subprocess.run([self.command, contest, "--jobs", "2", "--results", results,
                              "--contestants", "spy"],
                             env=dict(PATH="/usr/bin:/bin", HOME="/", LC_ALL="C.UTF-8"),
                             user=2100999601, group=2100999601, extra_groups=[],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             cwd=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr.count("has no subordinate ids here"), 1, run.stderr)


if __name__ == "__main__":
    unittest.main()
