"""What a contestant's work folder tells: the run report and the test report of every test
judged, the outputs kept of each, and the scoreboard TEMP."""

import os
from dataclasses import dataclass

from .outcomes import outcome as outcome_of


# Keys of the test report that locate where an output first differs from the answer.
DIFFERENCE_KEYS = ("offset", "line", "column", "expected", "found")

# What the job keeps of each test in the work folder's outputs/: (label, name's ending).
KEPT_OUTPUTS = (("output", "res"), ("standard error", "stderr"), ("judge message", "judgemessage"))


@dataclass(frozen=True)
class TestOutcome:
    task: str
    test: int
    run: dict
    judgement: dict
    points: int
    # (label, path relative to the results folder) of each kept output of the test.
    kept: tuple = ()
    # The judges' word for it (outcomes.py).
    outcome: str = ""


@dataclass(frozen=True)
class ContestantOutcome:
    name: str
    # TEMP's three line totals (zeros where the contest is scored test by test).
    totals: tuple
    tests: tuple
    # Each task's points, in the order of the tasks.
    task_totals: tuple = ()
    # The sum is TEMP's (all three lines), else the tasks'.
    on_lines: bool = True
    # {task: the compiler's words} of each task whose source was compiled.
    compiled: tuple = ()

    def compiler_words(self, task):
        return dict(self.compiled).get(task)

    @property
    def sum(self):
        return sum(self.totals) if self.on_lines else sum(self.task_totals)


def full_marks(task, test):
    """Whether a test earned all its marks: a group's marks need every test of it so."""
    return test.judgement.get("verdict") == "passed" and test.points == number(task.mark, -1)


def task_total(task, tests):
    """A task's points from its tests judged: those in no group count their own points, each
    group its marks when every test of it is judged and earned all its marks."""
    total = sum(test.points for test in tests if task.group_of(test.test) is None)
    by_test = {test.test: test for test in tests}
    for marks, members in task.groups:
        if all(member in by_test and full_marks(task, by_test[member]) for member in members):
            total += marks
    return total


def read_report(path):
    """The key:value lines of a report; the first value of a key counts. None when missing."""
    try:
        with open(path, encoding="utf-8", errors="replace", newline="\n") as report:
            lines = report.read().split("\n")
    except (FileNotFoundError, IsADirectoryError, NotADirectoryError):
        return None
    values = {}
    for line in lines:
        key, colon, value = line.partition(":")
        if colon and key not in values:
            values[key] = value
    return values


def read_totals(work):
    """The three slot totals of TEMP's first line; a scoreboard not yet written holds zeros."""
    try:
        with open(os.path.join(work, "TEMP"), "rb") as scoreboard:
            first_line = scoreboard.readline().decode("ascii", "replace").split()
    except FileNotFoundError:
        return (0, 0, 0)
    totals = [int(token) if token.isdigit() else 0 for token in first_line[:3]]
    return tuple(totals + [0] * (3 - len(totals)))


def number(text, default=0):
    try:
        return int(text)
    except (TypeError, ValueError):
        return default


def without_stand_in(judgement):
    """The test report as the judge reads it. Where a checker judged the output, the scorer
    compared a stand-in (the answer, or a byte that differs from it): its place of the first
    difference tells nothing, and the checker's words tell the rest."""
    if "checker-verdict" not in judgement:
        return judgement
    return {key: value for key, value in judgement.items() if key not in DIFFERENCE_KEYS}


def kept_outputs(work, name, task, test):
    """The outputs kept of a test; a standard error that stayed empty is left out."""
    kept = []
    for label, ending in KEPT_OUTPUTS:
        file_name = f"{task}.{test}.{ending}"
        try:
            size = os.stat(os.path.join(work, "outputs", file_name)).st_size
        except OSError:
            continue
        if size or ending == "res":
            kept.append((label, "/".join(("work", name, "outputs", file_name))))
    return tuple(kept)


# How much of a compiler's words the pages show.
COMPILER_WORDS_SHOWN = 16384


def compiler_words(work, task):
    """What the compiler said of TASK's source, or None where nothing was compiled."""
    try:
        with open(os.path.join(work, "outputs", f"{task}.compile"), "rb") as words:
            text = words.read(COMPILER_WORDS_SHOWN + 1)
    except OSError:
        return None
    said = text[:COMPILER_WORDS_SHOWN].decode("utf-8", "replace")
    return said + ("\n..." if len(text) > COMPILER_WORDS_SHOWN else "")


def read_work(work, name, tasks, on_lines=True):
    """What NAME's work folder tells, every report read once: the contestant's outcome (the
    tests judged, task by task in order, up to the first one without both reports) and the
    (task, test) of every test not judged (both reports, and a verdict), in judging order.
    ON_LINES: the marks are on TEMP's lines, each test report's total its line's so far;
    otherwise each test was scored on a scoreboard of its own, its total the test's points."""
    tests, missing, task_totals = [], [], []
    for task in tasks:
        previous_total = 0
        judged_so_far = True
        for test in range(1, task.tests + 1):
            base = os.path.join(work, "reports", f"{task.name}.{test}")
            run = read_report(base + ".run")
            judgement = read_report(base + ".test") if run is not None else None
            # A test whose scorer stopped has its report, but no judgement.
            if judgement is None or judgement.get("verdict") == "stopped":
                missing.append((task.name, test))
            if judgement is None:
                judged_so_far = False
            if not judged_so_far:
                continue
            total = number(judgement.get("total"), previous_total if on_lines else 0)
            points = total - previous_total
            tests.append(TestOutcome(task.name, test, run, without_stand_in(judgement), points,
                                     kept_outputs(work, name, task.name, test),
                                     outcome_of(task, run, judgement, points)))
            if on_lines:
                previous_total = total
        task_totals.append(task_total(task, [t for t in tests if t.task == task.name]))
    totals = read_totals(work) if on_lines else (0, 0, 0)
    if on_lines:
        task_totals = [totals[task.slot - 1] for task in tasks]
    compiled = tuple((task.name, words) for task in tasks
                     for words in (compiler_words(work, task.name),) if words is not None)
    return (ContestantOutcome(name, totals, tuple(tests), tuple(task_totals), on_lines, compiled),
            missing)


def read_contestant(work, name, tasks, on_lines=True):
    """The tests judged, task by task in order, up to the first one without both reports."""
    return read_work(work, name, tasks, on_lines)[0]


def read_results(results, tasks, read=None, on_lines=True):
    """Every contestant judged into RESULTS/work, in name order; READ holds what was read of
    some of them already (name: read_work's answer)."""
    read = read or {}
    work_root = os.path.join(results, "work")
    try:
        names = sorted(name for name in os.listdir(work_root)
                       if os.path.isdir(os.path.join(work_root, name)))
    except FileNotFoundError:
        names = []
    return [read[name][0] if name in read
            else read_contestant(os.path.join(work_root, name), name, tasks, on_lines)
            for name in names]
