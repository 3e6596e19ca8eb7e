"""hourvane-judge --verify on the problem packages of tests/judge/packages: each judges its
own submissions as their folders ask (the default validator with a tolerance, a validator in
C++ and one in Python, an interactive problem with programs that never flush, crash after the
right answer and flood, a scoring problem with two groups); a submission in the wrong folder
or a validator that fails is said; broken packages are one line per fault before anything is
judged. Prints each package's wall time.
Usage: judge_verify_test.py BUILD_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv.pop(1))
HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = os.path.join(HERE, "packages")
JUDGE = os.path.join(HERE, "..", "..", "judge", "hourvane-judge")


def verify(*packages):
    environment = dict(os.environ, HOURVANE=os.path.join(BUILD, "runner", "Hourvane"),
                       HOURVANE_JUDGE_LIBEXEC=os.path.join(BUILD, "judge", "libexec"))
    start = time.monotonic()
    done = subprocess.run([JUDGE, "--verify", *packages, "--jobs", "4"], env=environment,
                          text=True, capture_output=True, stdin=subprocess.DEVNULL)
    return done, time.monotonic() - start


def lines_about(output, package):
    prefix = f"hourvane-judge: {os.path.join(PACKAGES, package)}: "
    return [line[len(prefix):] for line in output.splitlines() if line.startswith(prefix)]


# package: {submission: the start of what it got}
EXPECTED = {
    "sum": {"accepted/sum.c": "AC on every test", "accepted/sum.py": "AC on every test",
            "wrong_answer/rounded.cpp": "WA on secret/01",
            "time_limit_exceeded/spin.c": "TLE on secret/03",
            "run_time_error/crash.py": "RTE on secret/03",
            "run_time_error/flood.py": "OLE on sample/1"},
    "split": {"accepted/half.c": "AC on every test", "accepted/Half.java": "AC on every test",
              "wrong_answer/off.py": "WA on secret/100"},
    "divisor": {"accepted/smallest.cpp": "AC on every test",
                "accepted/largest.js": "AC on every test",
                "wrong_answer/itself.py": "WA on secret/35",
                "run_time_error/exit3.c": "RTE on secret/35"},
    "guess": {"accepted/search.c": "AC on every test", "accepted/search.py": "AC on every test",
              "time_limit_exceeded/noflush.c": "TLE on sample/1",
              "run_time_error/crash_after.c": "RTE on sample/1",
              "wrong_answer/flood.c": "WA on sample/1"},
    "groups": {"accepted/gauss.py": "AC on every test, score 100 of 100",
               "partially_accepted/overflow.c": "WA on secret/large/02, score 60 of 100",
               "wrong_answer/minus.py": "WA on sample/1, score 0 of 100"},
}


class Verify(unittest.TestCase):
    def test_fixture_packages_are_verified(self):
        for package, submissions in EXPECTED.items():
            with self.subTest(package=package):
                done, seconds = verify(os.path.join(PACKAGES, package))
                print(f"{package}: --verify {seconds:.2f} s wall", file=sys.stderr)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                said = lines_about(done.stdout, package)
                for submission, got in submissions.items():
                    line = next((line for line in said
                                 if line.startswith(f"submissions/{submission}: ")), None)
                    self.assertIsNotNone(line, (submission, said))
                    self.assertIn(f": {got}", line)
                    self.assertTrue(line.endswith(": as its folder asks"), line)
                summary = said[-1]
                self.assertIn(f"{len(submissions)} of {len(submissions)} submissions as their "
                              "folders ask; slowest accepted: accepted/", summary)

    def test_a_submission_in_the_wrong_folder_is_said(self):
        with tempfile.TemporaryDirectory() as folder:
            package = shutil.copytree(os.path.join(PACKAGES, "split"), os.path.join(folder, "split"))
            os.rename(os.path.join(package, "submissions", "wrong_answer", "off.py"),
                      os.path.join(package, "submissions", "accepted", "off.py"))
            done, _ = verify(package)
            self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
            self.assertIn(f"hourvane-judge: {package}: submissions/accepted/off.py: WA on "
                          "secret/100, ", done.stdout)
            self.assertIn(": NOT what its folder asks", done.stdout)
            self.assertIn(f"hourvane-judge: {package}: 2 of 3 submissions as their folders ask",
                          done.stdout)

    @unittest.skipUnless(os.geteuid() == 0, "only root could run the submissions as root")
    def test_as_root_the_submissions_run_as_a_user_of_their_own(self):
        with tempfile.TemporaryDirectory() as folder:
            package = shutil.copytree(os.path.join(PACKAGES, "split"), os.path.join(folder, "split"))
            with open(os.path.join(package, "submissions", "accepted", "uid.py"), "w") as program:
                program.write("import os\nn = int(input())\nassert os.getuid() != 0\nprint(n, 0)\n")
            done, _ = verify(package)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertIn("submissions/accepted/uid.py: AC on every test", done.stdout)

    def test_a_validator_that_fails_is_a_judge_error_of_its_test(self):
        with tempfile.TemporaryDirectory() as folder:
            package = shutil.copytree(os.path.join(PACKAGES, "divisor"), os.path.join(folder, "divisor"))
            script = os.path.join(package, "output_validator", "validate.py")
            with open(script) as text:
                source = text.read()
            with open(script, "w") as text:
                text.write(source.replace("n = int(open(sys.argv[1]).read())",
                                          "n = int(open(sys.argv[1]).read())\nif n == 35:\n"
                                          "    sys.exit(1)"))
            done, _ = verify(package)
            self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
            self.assertIn("submissions/accepted/smallest.cpp: JE on secret/35: the validator "
                          "exited with status 1, neither 42 nor 43", done.stdout)

    def test_the_helper_takes_a_work_folder_named_from_where_it_runs(self):
        # The runner writes its reports from the program's folder, not from the helper's.
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "run"))
            for name in ("in", "ans"):
                with open(os.path.join(folder, name), "w") as text:
                    text.write("1\n")
            libexec = os.path.join(BUILD, "judge", "libexec")
            with open(os.path.join(folder, "request"), "w") as request:
                request.write(f"runner {os.path.join(BUILD, 'runner', 'Hourvane')}\nseconds 2\n"
                              f"folder {folder}/run\nprogram /bin/cat\n"
                              f"validator {libexec}/hourvane-default-validator\n"
                              "validator-memory 0\n"
                              f"test secret/1\ninput {folder}/in\nanswer {folder}/ans\n")
            done = subprocess.run([os.path.join(libexec, "hourvane-judge-package-test"), "request",
                                   "work"], cwd=folder, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(folder, "work", "reports", "1.result")) as result:
                self.assertEqual(result.read(), "test:secret/1\noutcome:AC\nvalidator-status:42\n"
                                                "judge-message:ok 1 token\\n\n")

    def test_broken_packages_are_one_line_per_fault_before_anything_is_judged(self):
        packages = [os.path.join(PACKAGES, name)
                    for name in ("broken-yaml", "broken-data", "broken-validator", "sum")]
        done, _ = verify(*packages)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[:3], [
            f"hourvane-judge: {packages[0]}/problem.yaml: does not parse as YAML at line 2, "
            "column 1: expected ',' or ']', but got '<stream end>'",
            f"hourvane-judge: {packages[1]}/data/secret/: no tests (a NAME.in with its NAME.ans)",
            # The compiler's words on the error, naming the package's own file.
            f"hourvane-judge: {packages[2]}/output_validators/bad: does not build: "
            f"{packages[2]}/output_validators/bad/bad.cpp:1:23: error: expected "
            + lines[2].split(": error: expected ", 1)[-1]])
        self.assertEqual(lines[3:], ["hourvane-judge: nothing verified: 3 faults (named above)"])
        done, _ = verify(packages[2])
        self.assertEqual(done.stdout.splitlines()[1:],
                         ["hourvane-judge: nothing verified: 1 fault (named above)"])


if __name__ == "__main__":
    unittest.main()
