"""The judge's ssh for GNU parallel (judge/ssh_command.sh) over a stand-in ssh that fails as
each case says: a connection turned away is tried again after pauses that grow, anything else
is not, and a connection made before the shared session is up waits for it, unless that
session has failed for good.
Usage: judge_ssh_command_test.py BUILD_DIR (unused: the script runs from the source tree)"""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.argv.pop(1)
SSH_COMMAND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge",
                           "ssh_command.sh")

# Fails with 255 (as ssh does when a connection is reset or refused) while the count file holds
# fewer calls than FAILURES, else ends with FINAL; every call appends its time and arguments.
STAND_IN = """#!/bin/sh
calls=$(wc -l < "$FOLDER/calls" 2>/dev/null || echo 0)
echo "$(date +%s.%N) $*" >> "$FOLDER/calls"
[ "$calls" -ge "$FAILURES" ] || { echo "kex_exchange_identification: read: Connection reset by peer" >&2; exit 255; }
exit "$FINAL"
"""


class SshCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", self.folder])
        stand_in = os.path.join(self.folder, "ssh")
        with open(stand_in, "w") as script:
            script.write(STAND_IN)
        os.chmod(stand_in, 0o755)
        self.environment = dict(os.environ, HOURVANE_JUDGE_SSH=stand_in, FOLDER=self.folder)

    def run_command(self, arguments, failures, final=0, timeout=120, **settings):
        environment = dict(self.environment, FAILURES=str(failures), FINAL=str(final), **settings)
        return subprocess.run(["sh", SSH_COMMAND] + arguments, env=environment,
                              capture_output=True, text=True, timeout=timeout)

    def calls(self):
        try:
            with open(os.path.join(self.folder, "calls")) as calls:
                return [line.split(" ", 1) for line in calls.read().splitlines()]
        except FileNotFoundError:
            return []

    def test_a_connection_turned_away_is_tried_again_after_growing_pauses(self):
        run = self.run_command(["host", "true"], failures=3)
        self.assertEqual(run.returncode, 0, run.stderr)
        calls = self.calls()
        self.assertEqual([words for _, words in calls], ["host true\n".strip()] * 4)
        # Each pause lasts at least the lower end of its range: half a second, one, two.
        times = [float(moment) for moment, _ in calls]
        for gap, least in zip((b - a for a, b in zip(times, times[1:])), (0.5, 1.0, 2.0)):
            self.assertGreaterEqual(gap, least)

    def test_tries_end_with_ssh_s_status(self):
        cases = (
            # (what, failures, final status, tries allowed, calls expected, status expected)
            ("always turned away", 100, 0, "3", 3, 255),
            ("a status of the command's own", 0, 1, "5", 1, 1),
            ("a success at once", 0, 0, "5", 1, 0),
        )
        for what, failures, final, tries, calls, status in cases:
            with self.subTest(what=what):
                os.makedirs(self.folder, exist_ok=True)
                try:
                    os.remove(os.path.join(self.folder, "calls"))
                except FileNotFoundError:
                    pass
                run = self.run_command(["host", "true"], failures=failures, final=final,
                                       HOURVANE_JUDGE_SSH_TRIES=tries)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(len(self.calls()), calls)

    def test_a_connection_waits_for_the_shared_session(self):
        control = os.path.join(self.folder, "control")
        os.mkdir(control)
        socket_path = os.path.join(control, "ssh-judge@host:22")
        made = []

        def make_the_session():
            time.sleep(1)
            made.append(time.time())
            server = socket.socket(socket.AF_UNIX)
            server.bind(socket_path)
            self.addCleanup(server.close)

        maker = threading.Thread(target=make_the_session)
        maker.start()
        run = self.run_command(["-S", f"{control}/ssh-%r@%h:%p", "host", "true"], failures=0,
                               HOURVANE_JUDGE_SSH_WAIT="600")
        maker.join()
        self.assertEqual(run.returncode, 0, run.stderr)
        (moment, _), = self.calls()
        self.assertGreaterEqual(float(moment), made[0])

    def test_a_session_that_failed_for_good_is_not_waited_for(self):
        control = os.path.join(self.folder, "control")
        os.mkdir(control)
        path = f"{control}/ssh-%r@%h:%p"
        session = self.run_command(["-S", path, "-MT", "host", "--", "sleep"], failures=100,
                                   HOURVANE_JUDGE_SSH_TRIES="1")
        self.assertEqual(session.returncode, 255)
        # Without the session's word that it failed, this would wait 600 s for it.
        run = self.run_command(["-S", path, "host", "true"], failures=0, timeout=300,
                               HOURVANE_JUDGE_SSH_WAIT="600")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(len(self.calls()), 2)


if __name__ == "__main__":
    unittest.main()
