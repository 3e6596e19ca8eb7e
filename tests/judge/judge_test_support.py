"""What the end-to-end tests of hourvane-judge share: the toolkit installed into a temporary
prefix, a judge run, and the expected judgement of the example contest folder."""

import csv
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(ROOT, "examples", "contest")


def install(build, prefix):
    """Installs what the build holds into prefix, as a judge would; the command there."""
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(prefix, "bin", "hourvane-judge")


class InstalledJudge(unittest.TestCase):
    """Tests of the judge installed from the build BUILD (set by the subclass) into a folder of
    the class's own, which the users the programs run as may enter."""
    BUILD = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        os.chmod(cls.folder, 0o755)
        cls.command = install(cls.BUILD, os.path.join(cls.folder, "prefix"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)


def judge(command, contest, *options, environment=None):
    return subprocess.run([command, contest, *options], env=environment, text=True,
                          stdin=subprocess.DEVNULL, capture_output=True)


def unnamed_uids(count):
    """Numeric user ids that no entry names, for --user: each has the group of its own number."""
    uids = []
    uid = 61234
    while len(uids) < count:
        try:
            pwd.getpwuid(uid)
        except KeyError:
            uids.append(str(uid))
        uid += 1
    return uids


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as table:
        return list(csv.reader(table))


def read_text(path):
    with open(path, newline="", encoding="utf-8") as table:
        return table.read()


def tests_of(contestant, task, outcomes):
    return [(contestant, task, str(test), *outcome) for test, outcome in enumerate(outcomes, 1)]


# (contestant, task, test, status, verdict, mark, points), in the order of results.csv.
EXPECTED_RESULTS = (
    tests_of("late", "profit", [("XX", "missing-output", "0", "0")] * 4)
    + tests_of("late", "easy", [("XX", "missing-output", "0", "0")] * 3)
    + tests_of("late", "edge", [("TO", "missing-output", "0", "0")] * 7)
    + tests_of("mixed", "profit", [("OK", "passed", "(1+1)", "2"), ("OK", "failed", "(1+0)", "1"),
                                   ("OK", "failed", "(0+1)", "1"), ("OK", "failed", "(0+0)", "0")])
    + tests_of("mixed", "easy", [("OK", "passed", "1", "1")] * 2 + [("OK", "failed", "0", "0")])
    + tests_of("mixed", "edge", [("OK", "passed", "2", "2"), ("TO", "missing-output", "0", "0"),
                                 ("SG", "missing-output", "0", "0"),
                                 ("OK", "missing-output", "0", "0"), ("OK", "passed", "2", "2"),
                                 ("TO", "missing-output", "0", "0"),
                                 ("SG", "missing-output", "0", "0")])
    + tests_of("right", "profit", [("OK", "passed", "(1+1)", "2")] * 4)
    + tests_of("right", "easy", [("OK", "passed", "1", "1")] * 3)
    + tests_of("right", "edge", [("OK", "passed", "2", "2")] * 7))

EXPECTED_STANDINGS = ("contestant,profit,easy,edge,sum,rank\r\n"
                      "right,8,3,14,25,1\r\n"
                      "mixed,4,2,4,10,2\r\n"
                      "late,0,0,0,0,3\r\n")



def EXPECTED_NOTES(contest):  # noqa: N802 (a constant of the contest folder given)
    """What hourvane-judge says of the example contest: the late contestant's missing
    programs."""
    return (f"hourvane-judge: {contest}/contestants/late/profit: no program: judged as not "
            "submitted\n"
            f"hourvane-judge: {contest}/contestants/late/easy: no program: judged as not "
            "submitted\n"
            "hourvane-judge: 2 programs judged as not submitted (named above)\n")


HEADER = ["contestant", "task", "test", "status", "ticks", "time", "time_wall", "max_rss_kib",
          "verdict", "mark", "points", "exitcode", "exitsig", "message", "max_memory_kib",
          "offset", "line", "column", "checker_verdict", "checker_message", "outcome"]
SECONDS = re.compile(r"[0-9]+\.[0-9]{3}")


def check_example_results(testcase, rows):
    """results.csv of the example contest, field by field."""
    testcase.assertEqual(rows[0], HEADER)
    testcase.assertEqual([(row[0], row[1], row[2], row[3], row[8], row[9], row[10])
                          for row in rows[1:]], list(EXPECTED_RESULTS))
    for row in rows[1:]:
        fields = dict(zip(HEADER, row))
        with testcase.subTest(row=row):
            if fields["status"] == "XX":
                # Where the program was looked for differs from machine to machine.
                testcase.assertRegex(fields["message"], "^cannot start .*/" + fields["task"]
                                     + re.escape(": file not found (2)") + "$")
            else:
                # A task without a memory column runs under 262144 KiB all the same where
                # the judge is root.
                testcase.assertRegex(fields["message"], {
                    "TO": "^Time limit exceeded$", "OK": "^$",
                    "SG": r"^Caught fatal signal 11 \(Segmentation fault\)"
                          r"( \(memory limit of 262144 KiB in force\))?$"}[fields["status"]])
            if fields["status"] == "TO":
                # Every limit is 1 s: the run is cut at 18 ticks, after about 1.04 s.
                testcase.assertEqual(fields["ticks"], "18")
                testcase.assertGreaterEqual(float(fields["time_wall"]), 0.98)
            elif fields["status"] == "OK":
                testcase.assertLess(int(fields["ticks"]), 18)
            if fields["status"] != "XX":
                testcase.assertRegex(fields["time"], SECONDS)
                testcase.assertRegex(fields["time_wall"], SECONDS)
                testcase.assertGreater(int(fields["max_rss_kib"]), 0)


def without_measures(rows):
    """The rows with what differs from run to run and place to place blanked: ticks, times,
    memory, and the message, which names the program's path where it could not start."""
    return [row[:4] + [""] * 4 + row[8:13] + [""] * 2 + row[15:] for row in rows]


# A machine of the test's own for GNU parallel (PARALLEL_SSH): ssh [-S PATH] [-MT] HOST [--]
# COMMAND... runs the command here, by sh in the machine's folder MACHINES/HOST as sshd would in
# the login folder. What a machine does wrong (FAULT_HOST) runs there first, with the command in
# $command: a return of the work folders is an rsync --server --sender. The shared session
# (-M) leaves a socket beside the one named, as ssh's does, which the other connections wait for.
FAKE_SSH = """#!/bin/sh
control= master=
while :; do
    case ${1-} in
        -S) control=$2; shift 2 ;;
        -o | -p | -l | -F | -i) shift 2 ;;
        -*M*) master=1; shift ;;
        -*) shift ;;
        *) break ;;
    esac
done
host=$1
if [ -n "$master" ] && [ -n "$control" ]; then
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \\
        "${control%/*}/fake-$host"
fi
shift
[ "${1-}" != -- ] || shift
command=$*
cd "MACHINES/$host" || exit 255
case $host in
FAULTS
esac
HOME=$PWD exec sh -c "$command"
"""
