"""What a contestant's work folder tells: the run report and the test report of every test
judged, the outputs kept of each, and the scoreboard TEMP."""

import os
import re
from dataclasses import dataclass, replace

from . import work_folder
from .outcomes import outcome as outcome_of
from .report_keys import KEYS
from .work_folder import NAMES


# Keys of the test report that locate where an output first differs from the answer.
DIFFERENCE_KEYS = (KEYS.OFFSET, KEYS.LINE, KEYS.COLUMN, KEYS.EXPECTED, KEYS.FOUND)

# What the job keeps of each test in the work folder: (label, name). An output is shown even
# when empty; an empty standard error or message is not.
KEPT_OUTPUTS = (("output", NAMES.KEPT_OUTPUT), ("standard error", NAMES.KEPT_ERRORS),
                ("judge message", NAMES.KEPT_JUDGE_MESSAGE))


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
    # What the test added to its task's total: its points, but in a group the group's marks on
    # the group's last test where the group earned them, else 0 (None: its points).
    added: int = None

    @property
    def adds(self):
        return self.points if self.added is None else self.added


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
    # (task, test, why) of each test whose reports or scoreboard did not hold what a judged
    # test's do: such a test is not judged (it is absent from the tables).
    faults: tuple = ()

    def compiler_words(self, task):
        return dict(self.compiled).get(task)

    @property
    def sum(self):
        return sum(self.totals) if self.on_lines else sum(self.task_totals)


def full_marks(task, test):
    """Whether a test earned all its marks: a group's marks need every test of it so."""
    return test.judgement.get(KEYS.VERDICT) == "passed" and test.points == number(task.mark, -1)


def with_added(task, tests):
    """TESTS with what each added to the task's total where the task has groups: a group's
    marks come with its last test, once every test of it earned all its marks."""
    if not task.groups:
        return tests
    by_test = {test.test: test for test in tests}
    earned = [all(member in by_test and full_marks(task, by_test[member]) for member in members)
              for _, members in task.groups]
    added = []
    for test in tests:
        group = task.group_of(test.test)
        if group is None:
            added.append(replace(test, added=test.points))
        else:
            marks, members = task.groups[group]
            completes = earned[group] and test.test == max(members)
            added.append(replace(test, added=marks if completes else 0))
    return added


def task_total(task, tests):
    """A task's points from its tests judged: those in no group count their own points, each
    group its marks when every test of it is judged and earned all its marks."""
    total = sum(test.points for test in tests if task.group_of(test.test) is None)
    by_test = {test.test: test for test in tests}
    for marks, members in task.groups:
        if all(member in by_test and full_marks(task, by_test[member]) for member in members):
            total += marks
    return total


# A report's line: a key, a colon, its value.
REPORT_LINE = re.compile(r"[a-z][a-z0-9-]*:.*")
WHOLE_NUMBER = re.compile(r"[0-9]+")
SECONDS = re.compile(r"[0-9]+\.[0-9]+")
# A test's mark: its points, or the profit checker's two parts.
MARK = re.compile(r"([0-9]+)|\(([0-9]+)\+([0-9]+)\)")


class Report(dict):
    """A report's key:value lines (the first value of a key counts), and why it is not whole:
    None when it is."""

    fault = None


def read_report(path):
    """The report at PATH (a Report), or None when missing or empty. A whole report ends its
    every line, and every line is a key and a value."""
    try:
        with open(path, "rb") as report:
            data = report.read()
    except (FileNotFoundError, IsADirectoryError, NotADirectoryError):
        return None
    text = data.decode("utf-8", "replace")
    values = Report()
    lines = text.split("\n")
    for line in lines:
        key, colon, value = line.partition(":")
        if colon and key not in values:
            values[key] = value
    if not text:
        # Laid out empty by the job before its program or its scorer ran: no report.
        return None
    if not text.endswith("\n"):
        values.fault = "cut short (its last line has no end)"
    else:
        odd = next((line for line in lines[:-1] if not REPORT_LINE.fullmatch(line)), None)
        if odd is not None:
            values.fault = f"holds a line that is no key:value ({odd[:40]!r})"
    return values


def lacks(values, keys):
    """Why VALUES is not whole: the first of KEYS it lacks, or None."""
    absent = [key for key in keys if key not in values]
    return f"has no {absent[0]}" if absent else None


def run_report_fault(run):
    """Why a run report (its key:value lines) is not one the runner writes whole, or None."""
    status = run.get(KEYS.STATUS, "")
    if not re.fullmatch(r"[A-Z]{2}", status):
        return "has no status" if not status else f"has the status {status[:20]!r}"
    if status == "CE":
        return lacks(run, (KEYS.MESSAGE,))
    # Each report's last line is among these: a report cut at a line's end lacks it.
    keys = [KEYS.TICKS]
    if status == "OK":
        keys += [KEYS.EXIT_CODE, KEYS.TIME, KEYS.TIME_WALL, KEYS.MAX_RSS]
    else:
        keys.append(KEYS.MESSAGE)
    if status == "RE":
        keys.append(KEYS.EXIT_CODE)
    if status == "SG":
        keys.append(KEYS.EXIT_SIGNAL)
    why = lacks(run, keys)
    if why:
        return why
    for key in (KEYS.TICKS, KEYS.MAX_RSS, KEYS.EXIT_CODE, KEYS.EXIT_SIGNAL):
        if key in run and not WHOLE_NUMBER.fullmatch(run[key]):
            return f"has the {key} {run[key][:20]!r}"
    for key in (KEYS.TIME, KEYS.TIME_WALL):
        if key in run and not SECONDS.fullmatch(run[key]):
            return f"has the {key} {run[key][:20]!r}"
    return None


def mark_points(mark):
    """The points a test's mark gives, or None for no mark the scorer writes."""
    match = MARK.fullmatch(mark)
    if not match:
        return None
    if match.group(1) is not None:
        return int(match.group(1))
    return int(match.group(2)) + int(match.group(3))


def test_report_fault(judgement, task, test, on_lines, previous_total):
    """Why a test report is not one the scorer writes whole for TASK's test TEST, or None."""
    if judgement.get(KEYS.VERDICT) == "stopped":
        return None
    why = lacks(judgement, (KEYS.VERDICT, KEYS.MARK, KEYS.TOTAL))
    if why:
        return why
    verdict = judgement[KEYS.VERDICT]
    if verdict not in ("passed", "failed", "missing-output"):
        return f"has the verdict {verdict[:20]!r}"
    if judgement.get(KEYS.TEST, str(test)) != str(test):
        return f"is of test {judgement[KEYS.TEST][:20]!r}"
    if on_lines and judgement.get(KEYS.TASK, task.name) != task.name:
        return f"is of task {judgement[KEYS.TASK][:40]!r}"
    points = mark_points(judgement[KEYS.MARK])
    if points is None:
        return f"has the mark {judgement[KEYS.MARK][:20]!r}"
    if not WHOLE_NUMBER.fullmatch(judgement[KEYS.TOTAL]):
        return f"has the total {judgement[KEYS.TOTAL][:20]!r}"
    total = int(judgement[KEYS.TOTAL])
    expected = previous_total + points if on_lines else points
    if total != expected:
        return f"has the total {total}, and its mark {judgement[KEYS.MARK]} makes {expected}"
    return None


def read_scoreboard(work):
    """TEMP's lines (without their ends), or None when there is none."""
    try:
        with open(work_folder.path(work, NAMES.SCOREBOARD), "rb") as scoreboard:
            return scoreboard.read().decode("ascii", "replace").replace("\r", "").split("\n")
    except FileNotFoundError:
        return None


def scoreboard_fault(lines, slot, total):
    """Why TEMP's totals disagree with the TOTAL of the tests judged on scoreboard line SLOT,
    or None."""
    if lines is None:
        return "there is no scoreboard TEMP"
    totals = lines[0].split() if lines else []
    if len(totals) != 3 or not all(WHOLE_NUMBER.fullmatch(word) for word in totals):
        return f"TEMP's first line is not three totals ({(lines or [''])[0][:40]!r})"
    if int(totals[slot - 1]) != total:
        return (f"TEMP says {totals[slot - 1]} points on line {slot}, and the marks of its tests "
                f"make {total}")
    return None


def read_totals(work):
    """The three slot totals of TEMP's first line; a scoreboard not yet written holds zeros."""
    try:
        with open(work_folder.path(work, NAMES.SCOREBOARD), "rb") as scoreboard:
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
    if KEYS.CHECKER_VERDICT not in judgement:
        return judgement
    return {key: value for key, value in judgement.items() if key not in DIFFERENCE_KEYS}


def as_judged(run, judgement):
    """The test report as the tables show it: a run that was not compiled has the verdict
    compile-error, not the missing output the scorer saw."""
    judgement = without_stand_in(judgement)
    if run.get(KEYS.STATUS) == "CE":
        judgement = {**judgement, KEYS.VERDICT: "compile-error"}
    return judgement


def kept_outputs(work, name, task, test):
    """The outputs kept of a test; a standard error that stayed empty is left out."""
    kept = []
    for label, pattern in KEPT_OUTPUTS:
        try:
            size = os.stat(work_folder.path(work, pattern, task, test)).st_size
        except OSError:
            continue
        if size or pattern == NAMES.KEPT_OUTPUT:
            kept.append((label, "/".join(("work", name, work_folder.name(pattern, task, test)))))
    return tuple(kept)


# How much of a compiler's words the pages show.
COMPILER_WORDS_SHOWN = 16384


def compiler_words(work, task):
    """What the compiler said of TASK's source, or None where nothing was compiled."""
    try:
        with open(work_folder.path(work, NAMES.COMPILE_WORDS, task), "rb") as words:
            text = words.read(COMPILER_WORDS_SHOWN + 1)
    except OSError:
        return None
    said = text[:COMPILER_WORDS_SHOWN].decode("utf-8", "replace")
    return said + ("\n..." if len(text) > COMPILER_WORDS_SHOWN else "")


def read_work(work, name, tasks, on_lines=True, not_judged=()):
    """What NAME's work folder tells, every report read once and checked whole: the
    contestant's outcome (the tests judged, task by task in order, up to the first one without
    both reports whole) and the (task, test) of every test not judged (both reports whole, and
    a verdict), in judging order. A report that is not whole, or a scoreboard TEMP that
    disagrees with the tests' marks, is a fault (the outcome's faults): that test is not judged.
    ON_LINES: the marks are on TEMP's lines, each test report's total its line's so far;
    otherwise each test was scored on a scoreboard of its own, its total the test's points.
    NOT_JUDGED: (task, test) of tests that the job said it could not finish, not judged
    whatever their reports say."""
    tests, missing, task_totals, faults = [], [], [], []
    scoreboard = read_scoreboard(work) if on_lines else None
    # The tasks whose tests were compared with TEMP.
    compared = []
    for task in tasks:
        previous_total = 0
        judged_so_far = True
        task_tests = []
        for test in range(1, task.tests + 1):
            run = read_report(work_folder.path(work, NAMES.RUN_REPORT, task.name, test))
            fault = None if run is None else (getattr(run, "fault", None)
                                              or run_report_fault(run))
            if fault:
                fault = f"its run report {fault}"
            if run is not None and (task.name, test) in not_judged:
                fault = "its job could not finish it"
            judgement = None
            if run is not None and not fault:
                judgement = read_report(work_folder.path(work, NAMES.TEST_REPORT, task.name, test))
                why = None
                if judgement is not None:
                    why = (getattr(judgement, "fault", None)
                           or test_report_fault(judgement, task, test, on_lines,
                                                previous_total))
                if why:
                    fault = f"its test report {why}"
            if fault:
                faults.append((task.name, test, fault))
                judgement = None
            # A test whose scorer stopped has its report, but no judgement.
            if judgement is None or judgement.get(KEYS.VERDICT) == "stopped":
                missing.append((task.name, test))
            if judgement is None:
                judged_so_far = False
            if not judged_so_far:
                continue
            total = number(judgement.get(KEYS.TOTAL), previous_total if on_lines else 0)
            points = total - previous_total
            task_tests.append(TestOutcome(task.name, test, run, as_judged(run, judgement),
                                          points, kept_outputs(work, name, task.name, test),
                                          outcome_of(task, run, judgement, points)))
            if on_lines:
                previous_total = total
        if on_lines and len(task_tests) == task.tests:
            compared.append(task)
            why = scoreboard_fault(scoreboard, task.slot, previous_total)
            if why:
                # The scoreboard's word against the tests': the last test is not judged.
                last = task_tests.pop()
                faults.append((task.name, last.test, why))
                if (task.name, last.test) not in missing:
                    missing.append((task.name, last.test))
                previous_total -= last.points
        tests += with_added(task, task_tests)
        task_totals.append(previous_total if on_lines else task_total(task, task_tests))
    # TEMP's totals, but where it disagreed with the tests': there the tests' own.
    totals = list(read_totals(work)) if on_lines else [0, 0, 0]
    if on_lines:
        for task, task_points in zip(tasks, task_totals):
            if any(fault[0] == task.name for fault in faults):
                totals[task.slot - 1] = task_points
        held = {task.slot for task in tasks}
        stray = [slot for slot in (1, 2, 3) if slot not in held and totals[slot - 1]]
        if compared and stray:
            if not faults:
                # Points on a line that no task holds: the last test compared is not judged.
                task = compared[-1]
                last = next(t for t in reversed(tests) if t.task == task.name)
                tests.remove(last)
                faults.append((task.name, last.test, f"TEMP says {totals[stray[0] - 1]} points "
                                                     f"on line {stray[0]}, which no task holds"))
                missing.append((task.name, last.test))
                totals[task.slot - 1] -= last.points
            for slot in stray:
                totals[slot - 1] = 0
        task_totals = [totals[task.slot - 1] for task in tasks]
    compiled = tuple((task.name, words) for task in tasks
                     for words in (compiler_words(work, task.name),) if words is not None)
    return (ContestantOutcome(name, tuple(totals), tuple(tests), tuple(task_totals), on_lines,
                              compiled, tuple(faults)),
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
