"""hourvane-judge --verify PACKAGE...: judges every submission under each package's
submissions/ on its sample and secret tests, and says per submission whether it got what its
folder asks: accepted (every test AC; a scoring problem's full score), wrong_answer (some WA,
no TLE nor RTE), time_limit_exceeded (some TLE, no RTE), run_time_error (some RTE: a crash, or
the memory or output limit), partially_accepted (a scoring problem: a score above 0, below the
full one). A judge error anywhere is never what a folder asks. Everything is read and built
before anything is judged: each fault of a package is one line, and then nothing is judged."""

import argparse
import math
import os
import shutil
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
import subprocess

from . import work_folder
from .package_grading import best_score, grade
from .package_programs import BuildError, build, language_of
from .problem_package import SUBMISSION_FOLDERS, PackageError, read_package
from .report_keys import KEYS
from .work_folder import NAMES
from .wording import counted, part_of

# A package without a time limit gets one from its accepted submissions: twice the slowest,
# up to a whole second, as the format infers it.
AC_TO_TIME_LIMIT = 2.0
PROVISIONAL_SECONDS = 10.0
CRASHES = ("RTE", "MLE", "OLE")


def say(text):
    print(f"hourvane-judge: {text}", flush=True)


def parse(arguments):
    parser = argparse.ArgumentParser(
        prog="hourvane-judge --verify",
        description="Judge each problem package's own submissions and check that each gets "
                    "the verdict its folder asks.")
    parser.add_argument("packages", metavar="PACKAGE", nargs="+", help="a problem package folder")
    parser.add_argument("--jobs", type=int, metavar="N",
                        default=max(1, len(os.sched_getaffinity(0)) // 2),
                        help="submissions judged at once (default: half the cores)")
    return parser.parse_args(arguments)


def expectation_met(folder, verdicts, score, full, scoring):
    """Whether the verdicts of the tests (and the score) are what the folder asks."""
    verdicts = set(verdicts)
    if "JE" in verdicts or "CE" in verdicts:
        return False
    crashed = bool(verdicts & set(CRASHES))
    if folder == "accepted":
        return verdicts == {"AC"} and (not scoring or math.isclose(score, full))
    if folder == "wrong_answer":
        return "WA" in verdicts and "TLE" not in verdicts and not crashed
    if folder == "time_limit_exceeded":
        return "TLE" in verdicts and not crashed
    if folder == "run_time_error":
        return crashed
    if folder == "partially_accepted":
        return 0 < score < full and not math.isclose(score, full)
    return False


class Verification:
    """One package: its programs built, then its submissions judged."""

    def __init__(self, folder, work, tools):
        self.folder = folder
        self.work = work
        self.tools = tools
        self.faults = []
        self.submissions = []
        self.package = None
        self.validator = None

    def fault(self, text):
        self.faults.append(f"{self.folder}/{text}")

    def prepare(self):
        """Reads and builds everything; False when it found faults (in self.faults)."""
        try:
            self.package = read_package(self.folder)
        except PackageError as error:
            for line in str(error).splitlines():
                self.fault(line)
            self.find_submissions()
            return False
        for note in self.package.notes:
            say(f"{self.folder}/{note}")
        self.build_validator()
        self.find_submissions()
        return not self.faults

    def build_validator(self):
        package = self.package
        if package.validator is None:
            self.validator = (os.path.join(self.tools, "hourvane-default-validator"),)
            return
        where = os.path.relpath(package.validator.path, self.folder)
        try:
            built = build(package.validator.path, os.path.join(self.work, "validator"), where,
                          int(package.limits["compilation_time"]),
                          int(package.limits["compilation_memory"]))
            self.validator = built.words
        except BuildError as error:
            self.fault(str(error))

    def find_submissions(self):
        root = os.path.join(self.folder, "submissions")
        found = []
        for kind in sorted(os.listdir(root)) if os.path.isdir(root) else []:
            if kind not in SUBMISSION_FOLDERS:
                if os.path.isdir(os.path.join(root, kind)):
                    self.fault(f"submissions/{kind}/: not a verdict judged here "
                               f"({', '.join(SUBMISSION_FOLDERS)})")
                continue
            for entry in sorted(os.listdir(os.path.join(root, kind))):
                if not entry.startswith("."):
                    found.append((kind, entry))
        if not any(kind == "accepted" for kind, _ in found):
            self.fault("submissions/accepted/: no accepted submission")
        if self.package and not self.package.scoring and \
                any(kind == "partially_accepted" for kind, _ in found):
            self.fault("submissions/partially_accepted/: only a scoring problem has them")
        for kind, entry in found:
            path = os.path.join(root, kind, entry)
            if language_of(path) is None:
                self.fault(f"submissions/{kind}/{entry}: no language judged here for it")
        self.submissions = found

    def build_submission(self, kind, entry, runs):
        """(Built or None, the compile error's line)."""
        into = tempfile.mkdtemp(prefix="submission.", dir=runs)
        os.rmdir(into)
        try:
            built = build(os.path.join(self.folder, "submissions", kind, entry), into,
                          f"submissions/{kind}/{entry}",
                          int(self.package.limits["compilation_time"]),
                          int(self.package.limits["compilation_memory"]), relative=True)
            os.chmod(into, 0o755)
            return built, into, ""
        except BuildError as error:
            return None, into, str(error)

    def validator_memory(self):
        """The validator's memory limit in KiB; none (0) for the toolkit's default validator."""
        if self.package.validator is None:
            return 0
        return int(self.package.limits["validation_memory"] * 1024)

    def request(self, built, run_folder, time_limit, runner, hide):
        """The keyed request of hourvane-judge-package-test."""
        limits = self.package.limits
        wall = math.ceil(AC_TO_TIME_LIMIT * time_limit + 1)
        validation = int(limits["validation_time"])
        lines = [f"runner {runner}", f"seconds {wall}", f"folder {run_folder}",
                 f"cpu-ms {math.ceil(time_limit * 1000)}", f"wall-ms {wall * 1000}",
                 f"memory {int(limits['memory'] * 1024)}", f"output {int(limits['output'] * 1024)}",
                 f"interactive {1 if self.package.interactive else 0}",
                 f"validator-cpu-seconds {validation}",
                 f"validator-wall-ms {(wall + 2 * validation) * 1000}",
                 f"validator-memory {self.validator_memory()}",
                 f"validator-output {int(limits['validation_output'] * 1024)}"]
        if hide:
            lines.append(f"box {hide}")
        if os.geteuid() == 0:
            lines.append(f"user {run_user()}")
        lines += [f"program {word}" for word in built.words]
        lines += [f"validator {word}" for word in self.validator]
        for test in self.package.tests():
            lines += [f"test {test.name}", f"input {test.input}", f"answer {test.answer}"]
            lines += [f"flag {flag}" for flag in test.flags]
        return "".join(line + "\n" for line in lines)


def run_user():
    """As root, the submissions run as the last id of HOURVANE_JUDGE_IDS, which no user or
    group entry names."""
    ids = os.environ.get("HOURVANE_JUDGE_IDS", "2100000000-2100000999")
    last = ids.rpartition("-")[2]
    return last if last.isdigit() else "2100000999"


def read_report(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as report:
            lines = report.read().split("\n")
    except OSError:
        return {}
    values = {}
    for line in lines:
        key, colon, value = line.partition(":")
        if colon and key not in values:
            values[key] = value
    return values


def judge_submission(verification, kind, entry, time_limit, runner, hide, runs):
    """(verdicts by test name, the slowest CPU time, the score, words about it)."""
    built, run_folder, compile_error = verification.build_submission(kind, entry, runs)
    package = verification.package
    if built is None:
        return {}, 0.0, 0.0, compile_error
    work = os.path.join(verification.work, f"{kind}.{entry}")
    request = os.path.join(verification.work, f"{kind}.{entry}.request")
    with open(request, "w", encoding="utf-8") as text:
        text.write(verification.request(built, run_folder, time_limit, runner, hide))
    done = subprocess.run([os.path.join(verification.tools, "hourvane-judge-package-test"),
                           request, work], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, errors="replace")
    if done.returncode != 0:
        return {}, 0.0, 0.0, "not judged: " + (done.stderr.strip().splitlines() or ["?"])[-1]
    verdicts, scores, slowest, words = {}, {}, 0.0, ""
    for number, test in enumerate(package.tests(), start=1):
        result = read_report(work_folder.path(work, NAMES.PACKAGE_RESULT, test=number))
        run = read_report(work_folder.path(work, NAMES.PACKAGE_RUN_REPORT, test=number))
        outcome = result.get(KEYS.OUTCOME, "JE")
        seconds = float(run.get(KEYS.TIME) or 0)
        slowest = max(slowest, seconds)
        if outcome in ("AC", "WA") and seconds > time_limit:
            outcome = "TLE"
        score = None
        if outcome == "AC" and package.validator_scores and KEYS.SCORE in result:
            try:
                score = float(result[KEYS.SCORE])
            except ValueError:
                outcome = "JE"
                result[KEYS.VALIDATOR_FAILURE] = f"score.txt holds {result[KEYS.SCORE]!r}"
        if outcome == "JE" and not words:
            reason = ("the validator " + result[KEYS.VALIDATOR_FAILURE]
                      if KEYS.VALIDATOR_FAILURE in result else run.get(KEYS.MESSAGE, "not judged"))
            words = f"JE on {test.name}: {reason}"
        verdicts[test.name] = outcome
        scores[test.name] = (outcome, score)
    score = grade(package.secret, scores).score
    return verdicts, slowest, score, words


def first_failure(verdicts):
    for name, verdict in verdicts.items():
        if verdict != "AC":
            return f"{verdict} on {name}"
    return "AC on every test"


def verify_package(verification, runner, hide, jobs, runs):
    """Judges the submissions of one prepared package; whether all got what they ask."""
    package = verification.package
    start = time.monotonic()
    time_limit = package.time_limit
    inferred = time_limit is None
    order = sorted(verification.submissions, key=lambda item: item[0] != "accepted")
    results = {}

    def judge(item, limit):
        return item, judge_submission(verification, *item, limit, runner, hide, runs)

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        if inferred:
            accepted = [item for item in order if item[0] == "accepted"]
            for item, result in pool.map(lambda item: judge(item, PROVISIONAL_SECONDS), accepted):
                results[item] = result
            slowest = max((result[1] for result in results.values()), default=0.0)
            time_limit = max(1.0, math.ceil(AC_TO_TIME_LIMIT * slowest))
            say(f"{verification.folder}: no time limit given: {time_limit:g} s from the slowest "
                f"accepted submission ({slowest:.3f} s)")
            for item, (verdicts, slowest_run, score, words) in list(results.items()):
                results[item] = ({name: ("TLE" if verdict == "AC" and slowest_run > time_limit
                                         else verdict) for name, verdict in verdicts.items()},
                                 slowest_run, score, words)
        rest = [item for item in order if item not in results]
        for item, result in pool.map(lambda item: judge(item, time_limit), rest):
            results[item] = result
    full = best_score(package.secret)
    matched = 0
    slowest_accepted = None
    for kind, entry in verification.submissions:
        verdicts, slowest, score, words = results[(kind, entry)]
        met = bool(verdicts) and expectation_met(kind, verdicts.values(), score, full,
                                                 package.scoring)
        matched += met
        if kind == "accepted" and verdicts and (slowest_accepted is None or slowest > slowest_accepted[1]):
            slowest_accepted = (entry, slowest)
        got = words or first_failure(verdicts)
        scored = f", score {score:g} of {full:g}" if package.scoring and verdicts else ""
        mark = "as its folder asks" if met else "NOT what its folder asks"
        say(f"{verification.folder}: submissions/{kind}/{entry}: {got}{scored}, {slowest:.3f} s: "
            f"{mark}")
    summary = (f"{verification.folder}: "
               f"{part_of(matched, len(verification.submissions), 'submission')} as "
               + ("its folder asks" if len(verification.submissions) == 1
                  else "their folders ask"))
    if slowest_accepted:
        share = 100 * slowest_accepted[1] / time_limit
        summary += (f"; slowest accepted: accepted/{slowest_accepted[0]} {slowest_accepted[1]:.3f} s "
                    f"of the {time_limit:g} s limit ({share:.0f}%)")
    say(f"{summary}; verified in {time.monotonic() - start:.1f} s")
    return matched == len(verification.submissions)


def hidden_folders(folders):
    """What the box hides from the submissions: the packages (their answers) and the work."""
    return ":".join(os.path.abspath(folder) for folder in folders if ":" not in folder)


def main(arguments, tools, runner):
    """The exit status of --verify: 0 when every submission got what its folder asks."""
    options = parse(arguments)
    if not os.access(os.path.join(tools, "hourvane-judge-package-test"), os.X_OK):
        say(f"no hourvane-judge-package-test in {tools} (set HOURVANE_JUDGE_LIBEXEC)")
        return 1
    work = tempfile.mkdtemp(prefix="hourvane-judge-verify.")
    runs = tempfile.mkdtemp(prefix="hourvane-judge-verify-runs.",
                            dir=os.environ.get("HOURVANE_JUDGE_RUNS") or "/var/tmp")
    os.chmod(runs, 0o711)
    try:
        verifications = []
        for number, folder in enumerate(options.packages):
            folder = os.path.abspath(folder)
            verification = Verification(folder, os.path.join(work, str(number)), tools)
            os.mkdir(verification.work)
            verification.prepare()
            verifications.append(verification)
        faults = [line for verification in verifications for line in verification.faults]
        if faults:
            for line in faults:
                say(line)
            say(f"nothing verified: {counted(len(faults), 'fault')} (named above)")
            return 1
        hide = hidden_folders([*options.packages, work])
        good = [verify_package(verification, runner, hide, options.jobs, runs)
                for verification in verifications]
        return 0 if all(good) else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(runs, ignore_errors=True)
