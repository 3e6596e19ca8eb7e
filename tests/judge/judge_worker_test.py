"""The workers that judge the contestants on this machine: each contestant is taken by exactly
one of them, its job's status is kept, a signal ends the job in progress and takes no other,
and what the claims say reaches hourvane-judge as the failed jobs."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
JUDGE = os.path.join(HERE, "..", "..", "judge")
sys.path.insert(0, JUDGE)

from hourvane_judge import parallel_run  # noqa: E402

# The contestant's job as the worker calls it: its words in a log line, then the status that
# the contestant's name asks for ("fail-N" ends with N, "slow" waits for a TERM).
FAKE_JOB = r"""#!/bin/sh
contest=$1 programs=$2 work=$3 name=$4 slot=$5
shift 5
printf '%s|%s|%s|%s|%s\n' "$name" "$programs" "${work##*/}" "$slot" "$*" >> "$contest/log"
case $name in
    fail-*) exit "${name#fail-}" ;;
    slow) trap 'echo ended > "$contest/slow-ended"; exit 143' TERM
          echo > "$contest/slow-started"
          while :; do sleep 0.05; done ;;
esac
exit 0
"""


class Workers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.jobs = os.path.join(self.folder, "jobs")
        os.mkdir(self.jobs)
        shutil.copy(os.path.join(JUDGE, "judge_worker.sh"), self.jobs)
        with open(os.path.join(self.jobs, "judge_contestant.sh"), "w") as job:
            job.write(FAKE_JOB)
        self.contest = os.path.join(self.folder, "contest")
        self.stage = os.path.join(self.folder, "stage")
        os.makedirs(self.contest)
        os.makedirs(self.stage)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, worker, slot):
        return subprocess.Popen(
            ["sh", os.path.join(self.jobs, "judge_worker.sh"), self.contest, self.stage,
             str(worker), str(slot), "/stage/job-tasks"],
            stdin=subprocess.DEVNULL)

    def log(self):
        with open(os.path.join(self.contest, "log")) as log:
            return [line.rstrip("\n").split("|") for line in log]

    def test_each_contestant_is_judged_once_by_one_of_the_workers(self):
        names = [f"c{number:03}" for number in range(120)] + ["mary ann", "fail-3"]
        parallel_run.queue_contestants(names, self.stage)
        # Slot 4 + N for worker N: the claim names the worker, the job gets the slot.
        workers = [self.start(worker, worker + 4) for worker in (1, 2, 3, 4)]
        self.assertEqual([worker.wait(timeout=120) for worker in workers], [0, 0, 0, 0])
        lines = self.log()
        self.assertEqual(sorted(line[0] for line in lines), sorted(names))
        claims = parallel_run.claim_words(os.path.join(self.stage, "claims"))
        self.assertEqual(sorted(claims), list(range(len(names))))
        for name, programs, number, slot, tasks in lines:
            # The job's words: its own folder, work folder and number, the worker's slot.
            self.assertEqual(programs, os.path.join(self.contest, "contestants", name))
            self.assertEqual(names[int(number)], name)
            self.assertEqual(claims[int(number)],
                             [str(int(slot) - 4), "3" if name == "fail-3" else "0"])
            self.assertEqual(tasks, "/stage/job-tasks")
        self.assertEqual(parallel_run.failed_jobs(self.stage), {names.index("fail-3"): (":", "3")})

    def test_a_signal_ends_the_job_in_progress_and_no_other_is_taken(self):
        parallel_run.queue_contestants(["first", "slow", "never"], self.stage)
        worker = self.start(1, 1)
        started = os.path.join(self.contest, "slow-started")
        deadline = time.monotonic() + 30
        while not os.path.exists(started) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(os.path.exists(started))
        worker.send_signal(signal.SIGTERM)
        self.assertEqual(worker.wait(timeout=30), 143)
        with open(os.path.join(self.contest, "slow-ended")) as ended:
            self.assertEqual(ended.read(), "ended\n")
        self.assertEqual([line[0] for line in self.log()], ["first", "slow"])
        claims = parallel_run.claim_words(os.path.join(self.stage, "claims"))
        self.assertEqual(claims, {0: ["1", "0"], 1: ["1", "stopped"]})
        # Stopped, not failed: hourvane-judge says the run was interrupted.
        self.assertEqual(parallel_run.failed_jobs(self.stage), {})

    def test_a_claim_whose_worker_ended_first_takes_the_workers_end(self):
        parallel_run.queue_contestants(["a", "b", "c"], self.stage)
        claims = os.path.join(self.stage, "claims")
        for number, words in ((0, "1 0\n"), (1, "2\n"), (2, "1\n")):
            with open(os.path.join(claims, str(number)), "w") as claim:
                claim.write(words)
        # The job log's second worker was killed; the first ended well yet left a claim open.
        with open(os.path.join(self.stage, "jobs.log"), "w") as log:
            log.write("Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"
                      "1\t:\t0\t1\t0\t0\t0\t0\tsh worker 1\n"
                      "2\t:\t0\t1\t0\t0\t0\t9\tsh worker 2\n")
        self.assertEqual(parallel_run.failed_jobs(self.stage),
                         {1: (":", "signal 9"), 2: (":", "unknown")})


if __name__ == "__main__":
    unittest.main()
