"""The example contest judged across machines for real: an sshd of the test's own on
127.0.0.1, named twice as two machines; the results equal those of a run on this machine, and
so do those of a contest of problem packages.
Skipped (77) where sshd cannot be started.
Usage: judge_ssh_test.py BUILD_DIR"""

import getpass
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from judge_test_support import (EXAMPLE, EXPECTED_STANDINGS, check_example_results, install,
                                judge, read_csv, read_text, unnamed_uids, without_measures)

BUILD = sys.argv.pop(1)
SKIP = 77


class SshdUnavailable(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write(path, text, mode=0o644):
    with open(path, "w") as output:
        output.write(text)
    os.chmod(path, mode)


class Sshd:
    """sshd on a free loopback port with keys made for it, run as this user."""

    def __init__(self, folder):
        self.folder = folder
        self.process = None

    def key(self, name):
        path = os.path.join(self.folder, name)
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path], check=True)
        return path

    def start(self):
        sshd = shutil.which("sshd") or "/usr/sbin/sshd"
        if not os.access(sshd, os.X_OK) or not shutil.which("ssh"):
            raise SshdUnavailable("sshd or ssh is not installed (Debian: openssh-server)")
        host_key, client_key = self.key("host_key"), self.key("client_key")
        authorized = os.path.join(self.folder, "authorized_keys")
        shutil.copy(client_key + ".pub", authorized)
        os.chmod(authorized, 0o600)
        port = free_port()
        config = os.path.join(self.folder, "sshd_config")
        write(config, f"Port {port}\nListenAddress 127.0.0.1\nHostKey {host_key}\n"
                      f"AuthorizedKeysFile {authorized}\nPidFile {self.folder}/sshd.pid\n"
                      "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                      "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\n"
                      f"AllowUsers {getpass.getuser()}\n")
        # sshd started by root separates privileges into this folder, which only its
        # package's service makes. It is made as that service makes it and left there: another
        # copy of this suite may have an sshd of its own that needs it until its end.
        if os.geteuid() == 0:
            try:
                os.makedirs("/run/sshd", 0o755, exist_ok=True)
            except OSError as error:
                raise SshdUnavailable(f"cannot make /run/sshd: {error.strerror}") from None
        log = os.path.join(self.folder, "sshd.log")
        self.process = subprocess.Popen([sshd, "-D", "-f", config, "-E", log])
        with open(host_key + ".pub") as public:
            host_public = " ".join(public.read().split()[:2])
        write(os.path.join(self.folder, "known_hosts"), f"judge-host {host_public}\n")
        self.client_config = os.path.join(self.folder, "ssh_config")
        write(self.client_config,
              f"Host judge-a judge-b\n  HostName 127.0.0.1\n  Port {port}\n"
              f"  User {getpass.getuser()}\n  IdentityFile {client_key}\n  IdentitiesOnly yes\n"
              f"  HostKeyAlias judge-host\n  UserKnownHostsFile {self.folder}/known_hosts\n"
              "  StrictHostKeyChecking yes\n  BatchMode yes\n  LogLevel ERROR\n")
        deadline = time.monotonic() + 10
        while True:
            probe = subprocess.run(["ssh", "-F", self.client_config, "judge-a", "true"],
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if probe.returncode == 0:
                return
            if self.process.poll() is not None or time.monotonic() > deadline:
                with open(log) as messages:
                    reason = messages.read().strip() or probe.stderr.strip()
                raise SshdUnavailable(f"sshd did not start: {reason}")
            time.sleep(0.1)

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=10)


class AcrossMachines(unittest.TestCase):
    @staticmethod
    def installed():
        """The installed command, and the environment that reaches this test's sshd."""
        command = install(BUILD, os.path.join(FOLDER, "prefix"))
        bin_folder = os.path.dirname(command)
        # The other machine's folders of this test's runs, apart from any other run's.
        environment = dict(os.environ, PARALLEL_SSH=f"ssh -F {SSHD.client_config}",
                           HOURVANE_JUDGE_REMOTE=REMOTE)
        # The other machine finds the programs where the variables say.
        environment.setdefault("HOURVANE", os.path.join(bin_folder, "Hourvane"))
        environment.setdefault("SCORER", os.path.join(bin_folder, "scorer"))
        return command, environment

    def test_two_machines_over_ssh_judge_as_this_one_does(self):
        command, environment = self.installed()
        # This run's folders on the other machine, apart from those of the other tests.
        remote = os.path.join(FOLDER, "other-machine-of-this-test")
        environment["HOURVANE_JUDGE_REMOTE"] = remote

        tables = {}
        for place, options in (("here", []),
                               ("remote", ["--sshlogin", "judge-a", "--sshlogin", "judge-b"])):
            results = os.path.join(FOLDER, place)
            start = time.monotonic()
            run = judge(command, EXAMPLE, "--jobs", "2", "--results", results, *options,
                        environment=environment)
            print(f"{place}: {time.monotonic() - start:.2f} s wall", file=sys.stderr)
            self.assertEqual(run.returncode, 0, run.stderr)
            rows = read_csv(os.path.join(results, "results.csv"))
            check_example_results(self, rows)
            standings = read_text(os.path.join(results, "standings.csv"))
            self.assertEqual(standings, EXPECTED_STANDINGS)
            tables[place] = (without_measures(rows), standings)
        self.assertEqual(tables["remote"], tables["here"])
        # The work folders came back; nothing of the run stays on the other machine.
        self.assertTrue(os.path.isfile(os.path.join(FOLDER, "remote", "work", "late", "TEMP")))
        self.assertFalse(os.path.exists(remote) and os.listdir(remote))

    def test_a_contest_of_packages_judges_over_ssh_as_here(self):
        command, environment = self.installed()
        packages = os.path.join(os.path.dirname(os.path.abspath(__file__)), "packages")
        contest = os.path.join(FOLDER, "packages")
        for package in ("sum", "divisor"):
            shutil.copytree(os.path.join(packages, package),
                            os.path.join(contest, "problems", package))
        # Python submissions of the packages, handed in as #! scripts.
        for contestant, programs in (("good", {"sum": "accepted/sum.py"}),
                                     ("poor", {"divisor": "wrong_answer/itself.py"})):
            for task, submission in programs.items():
                path = os.path.join(contest, "contestants", contestant, task)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(os.path.join(packages, task, "submissions", submission)) as source:
                    write(path, "#!/usr/bin/python3\n" + source.read(), 0o755)
        environment["HOURVANE_JUDGE_REMOTE"] = os.path.join(FOLDER, "other-machine-packages")
        tables = {}
        for place, options in (("here", []),
                               ("remote", ["--sshlogin", "judge-a", "--sshlogin", "judge-b"])):
            results = os.path.join(FOLDER, f"packages-{place}")
            run = judge(command, contest, "--jobs", "2", "--results", results, *options,
                        environment=environment)
            self.assertEqual(run.returncode, 0, run.stderr)
            tables[place] = (without_measures(read_csv(os.path.join(results, "results.csv"))),
                             read_text(os.path.join(results, "standings.csv")))
        self.assertEqual(tables["remote"], tables["here"])
        self.assertEqual(tables["remote"][1], "contestant,A Divisor,Sum of Two,sum,rank\r\n"
                                              "good,0,1,1,1\r\npoor,0,0,0,2\r\n")
        self.assertIn("is no divisor of 6", "".join(row[19] for row in tables["remote"][0]))

    def faulty_ssh(self, fault):
        """A PARALLEL_SSH that fails as FAULT says, else is the test's ssh."""
        wrapper = os.path.join(FOLDER, f"ssh-{fault}")
        count = os.path.join(FOLDER, f"ssh-{fault}.count")
        refuse = 'echo "ssh: connect to host 127.0.0.1: Connection refused" >&2; exit 255'
        faults = {
            # The very first connection is refused.
            "first-refused": f'if [ ! -e {count} ]; then : > {count}; {refuse}; fi',
            # Every return transfer of job 2's work folder fails.
            "return-failed": f'case "$*" in *"rsync --server --sender"*" ./2"*) {refuse} ;; esac',
            # The second of the two logins never answers.
            "login-down": f'case "$*" in *judge-b*) {refuse} ;; esac',
        }
        write(wrapper, f'#!/bin/sh\n{faults[fault]}\nexec ssh -F {SSHD.client_config} "$@"\n',
              0o755)
        return wrapper

    def test_ssh_faults_end_complete_or_name_what_is_missing(self):
        command, environment = self.installed()
        for fault in ("first-refused", "return-failed", "login-down"):
            with self.subTest(fault=fault):
                results = os.path.join(FOLDER, f"fault-{fault}")
                remote = os.path.join(FOLDER, f"other-machine-{fault}")
                run = judge(command, EXAMPLE, "--jobs", "2", "--results", results,
                            "--sshlogin", "judge-a", "--sshlogin", "judge-b",
                            environment=dict(environment, PARALLEL_SSH=self.faulty_ssh(fault),
                                             HOURVANE_JUDGE_REMOTE=remote))
                print(f"{fault}: exit {run.returncode}; left on the other machine: "
                      f"{os.listdir(remote) if os.path.isdir(remote) else []}", file=sys.stderr)
                standings = read_csv(os.path.join(results, "standings.csv"))
                judged = {row[0] for row in standings[1:] if len(row) > 2}
                missing = {"late", "mixed", "right"} - judged
                if run.returncode == 0:
                    self.assertEqual(missing, set(), run.stderr)
                    check_example_results(self, read_csv(os.path.join(results, "results.csv")))
                else:
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertTrue(missing, run.stderr)
                    for name in missing:
                        self.assertIn(f"hourvane-judge: {name}, ", run.stderr)
                    self.assertEqual(standings[-1][0], "INCOMPLETE")
                if fault == "return-failed":
                    # Job 2 (right) never comes back, however often it is tried.
                    self.assertEqual(run.returncode, 1)
                    self.assertIn("hourvane-judge: right, ", run.stderr)

    def test_every_name_a_contest_allows_travels_intact(self):
        command, environment = self.installed()
        contest = os.path.join(FOLDER, "names")
        shutil.copytree(EXAMPLE, contest, symlinks=True)
        names = ("josé", "mary ann", "a,b", "o'neil")
        for name in names:
            shutil.copytree(os.path.join(contest, "contestants", "right"),
                            os.path.join(contest, "contestants", name))
        results = os.path.join(FOLDER, "names-results")
        run = judge(command, contest, "--jobs", "2", "--results", results, "--sshlogin",
                    "judge-a", "--sshlogin", "judge-b", environment=environment)
        self.assertEqual(run.returncode, 0, run.stderr)
        standings = {row[0]: row[4] for row in read_csv(os.path.join(results, "standings.csv"))}
        for name in names + ("right",):
            self.assertEqual(standings.get(name), "25", name)
        self.assertEqual(sorted(os.listdir(os.path.join(results, "work"))),
                         sorted(names + ("late", "mixed", "right")))

    @unittest.skipUnless(os.geteuid() == 0, "--user needs root")
    def test_two_machines_run_the_programs_as_the_users_given(self):
        command, environment = self.installed()
        contest = os.path.join(FOLDER, "closed")
        shutil.copytree(EXAMPLE, contest, symlinks=True)
        for part in ("answers", "contestants", "inputs"):
            os.chmod(os.path.join(contest, part), 0o700)
        users = unnamed_uids(2)
        # Both machines are this one: one job each, so that the two users go round.
        results = os.path.join(FOLDER, "remote-users")
        run = judge(command, contest, "--jobs", "1", "--results", results,
                    "--sshlogin", "judge-a", "--sshlogin", "judge-b",
                    "--user", users[0], "--user", users[1], environment=environment)
        self.assertEqual(run.returncode, 0, run.stderr)
        check_example_results(self, read_csv(os.path.join(results, "results.csv")))
        self.assertEqual(read_text(os.path.join(results, "standings.csv")), EXPECTED_STANDINGS)


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as FOLDER:
        REMOTE = os.path.join(FOLDER, "other-machine")
        SSHD = Sshd(FOLDER)
        try:
            SSHD.start()
        except SshdUnavailable as reason:
            SSHD.stop()
            print(f"skipped: {reason}", file=sys.stderr)
            sys.exit(SKIP)
        try:
            result = unittest.main(exit=False).result
        finally:
            SSHD.stop()
    sys.exit(0 if result.wasSuccessful() else 1)
