"""The contest folder: its tasks, the number of tests of each, and its contestants, checked
before anything runs. Each problem is one line that names the file; a contest with any is not
judged. A program that is missing or cannot run is a note: its tests are judged as not
submitted."""

import os
import re
from dataclasses import dataclass

from .checkers import checker_problem

# The scorer puts a task on the scoreboard line that its third letter chooses.
SLOT_LETTERS = {"o": 1, "s": 2, "g": 3}
WHOLE_NUMBER = re.compile(r"[+-]?[0-9]+")
KIBIBYTES = re.compile(r"[1-9][0-9]*")
# A scoreboard line holds a total of 0..255; the task profit scores on tests 1 to 10 only.
LARGEST_TOTAL = 255
PROFIT_TESTS = 10
PROFIT_TABLE = "PROFIT.DAT"


class ContestError(Exception):
    """A contest folder that cannot be judged; the text says why, a line per problem."""


@dataclass(frozen=True)
class Task:
    name: str
    seconds: str
    mark: str
    slot: int
    tests: int
    memory: str = "-"
    checker: str = "exact"


@dataclass(frozen=True)
class Contest:
    folder: str
    tasks: tuple
    contestants: tuple
    # "contestants/NAME: ..." for every program that will be judged as not submitted.
    notes: tuple = ()

    def task_in_slot(self, slot):
        return next((task for task in self.tasks if task.slot == slot), None)


def slot_of(name):
    """The scoreboard line (1..3) that a task's name chooses, or None."""
    return SLOT_LETTERS.get(name[2]) if len(name) >= 3 else None


def unsafe(name):
    """Why a contestant's or a task's name cannot be judged safely, or None."""
    if any(ord(character) < 32 or ord(character) == 127 for character in name):
        return "holds a control character"
    if "/" in name or "\\" in name:
        return "holds a / or a \\"
    if name.startswith((".", "-")):
        return "starts with . or -"
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        return "is not UTF-8"
    return None


def listing(folder):
    try:
        return sorted(os.listdir(folder))
    except FileNotFoundError:
        return []


def numbered(entries, name, letter):
    """{number: entry} of the entries NAME.<letter>N of a folder."""
    pattern = re.compile(re.escape(name) + r"\." + letter + r"([0-9]+)")
    found = {}
    for entry in entries:
        match = pattern.fullmatch(entry)
        if match:
            found[int(match.group(1))] = entry
    return found


class Checker:
    """Collects the problems of one contest folder, each a line naming the file."""

    def __init__(self, folder):
        self.folder = folder
        self.problems = []
        self.answers = listing(os.path.join(folder, "answers"))
        self.inputs = listing(os.path.join(folder, "inputs"))

    def problem(self, text):
        self.problems.append(text)

    def count_tests(self, name, where):
        """Tests are numbered 1 up to the last answer; every number between needs one."""
        answers = numbered(self.answers, name, "r")
        if not answers:
            self.problem(f"{where}: task {name!r} has no answers/{name}.r1")
            return 0
        last = max(answers)
        for number in range(1, last + 1):
            if number not in answers:
                self.problem(f"answers/{name}.r{number}: missing, and answers/"
                             f"{answers[last]} is there")
        for number, entry in answers.items():
            if entry != f"{name}.r{number}":
                self.problem(f"answers/{entry}: not read (test {number} is answers/"
                             f"{name}.r{number})")
        return last

    def check_scores(self, name, mark, tests, where):
        if name == "profit":
            if tests > PROFIT_TESTS:
                self.problem(f"answers/profit.r{tests}: the task profit scores on tests 1 to "
                             f"{PROFIT_TESTS} only")
            return
        total = int(mark) * tests
        if not 0 <= total <= LARGEST_TOTAL:
            self.problem(f"{where}: MARK {mark} on {tests} tests of {name!r} can make "
                         f"{total}, outside the 0..{LARGEST_TOTAL} a scoreboard line holds")

    def check_table(self):
        tables = [entry for entry in self.answers if entry.upper() == PROFIT_TABLE]
        if not tables:
            self.problem(f"answers/{PROFIT_TABLE}: missing, and the task profit needs its table")
        elif len(tables) > 1:
            self.problem(f"answers/{' and answers/'.join(tables)}: one profit table, not "
                         f"{len(tables)}")

    def check_inputs(self, tasks):
        by_name = {task.name: task for task in tasks}
        pattern = re.compile(r"(.*)\.i([0-9]+)")
        for entry in self.inputs:
            match = pattern.fullmatch(entry)
            if not match:
                continue
            task = by_name.get(match.group(1))
            number = int(match.group(2))
            if task is None:
                self.problem(f"inputs/{entry}: no task {match.group(1)!r} in tasks")
            elif not 1 <= number <= task.tests or entry != f"{task.name}.i{number}":
                self.problem(f"inputs/{entry}: no answer answers/{task.name}.r{number}")

    def read_tasks(self):
        path = os.path.join(self.folder, "tasks")
        try:
            with open(path, encoding="utf-8") as tasks_file:
                lines = tasks_file.read().splitlines()
        except (OSError, UnicodeDecodeError) as error:
            raise ContestError(f"cannot read {path}: "
                               f"{getattr(error, 'strerror', None) or error}") from None
        tasks, lines_of = [], {}
        for number, line in enumerate(lines, start=1):
            fields = line.split()
            if not fields:
                continue
            where = f"tasks line {number}"
            if not 3 <= len(fields) <= 5:
                self.problem(f"{where}: expected NAME SECONDS MARK [MEMORY_KIB [CHECKER]], "
                             f"found {line.strip()!r}")
                continue
            name, seconds, mark = fields[:3]
            # "-" keeps a column's default.
            memory, checker = (fields[3:] + ["-", "-"])[:2]
            checker = "exact" if checker == "-" else checker
            why = unsafe(name)
            if why:
                self.problem(f"{where}: the task name {name!r} {why}")
                continue
            if name in lines_of:
                self.problem(f"{where}: task {name!r} again (first on line {lines_of[name]})")
                continue
            lines_of[name] = number
            problem = checker_problem(checker, self.folder, name)
            if problem:
                self.problem(f"{where}: {problem}")
            slot = slot_of(name)
            if slot is None:
                self.problem(f"{where}: the third letter of {name!r} chooses no scoreboard "
                             "line (o, s or g)")
                continue
            if tasks and slot <= tasks[-1].slot:
                self.problem(f"{where}: {name!r} belongs on scoreboard line {slot}, "
                             f"which {tasks[-1].name!r} comes at or after")
            numbers_ok = True
            for value, what in ((seconds, "SECONDS"), (mark, "MARK")):
                if not WHOLE_NUMBER.fullmatch(value):
                    self.problem(f"{where}: {what} {value!r} is not a whole number")
                    numbers_ok = False
            if memory != "-" and not KIBIBYTES.fullmatch(memory):
                self.problem(f"{where}: MEMORY_KIB {memory!r} is not a positive whole number")
            tests = self.count_tests(name, where)
            if numbers_ok and tests:
                self.check_scores(name, mark, tests, where)
            if name == "profit":
                self.check_table()
            tasks.append(Task(name, seconds, mark, slot, tests, memory, checker))
        if not tasks and not self.problems:
            self.problem("tasks: no tasks")
        self.check_inputs(tasks)
        return tuple(tasks)

    def read_contestants(self):
        path = os.path.join(self.folder, "contestants")
        try:
            entries = sorted(os.listdir(path))
        except OSError as error:
            raise ContestError(f"cannot read {path}: {error.strerror}") from None
        names = []
        for entry in entries:
            if not os.path.isdir(os.path.join(path, entry)):
                continue
            why = unsafe(entry)
            if why:
                self.problem(f"contestants/{entry!r}: the name {why}")
            else:
                names.append(entry)
        return tuple(names)


def program_note(folder, task):
    """Why a contestant's folder holds no program the job would run for a task, or None. The
    job's rule: the file named after the task, else the first TASK.* that starts with #!, and
    only an executable file."""
    exact = os.path.join(folder, task)
    if os.path.isfile(exact):
        return program_problem(exact)
    others = sorted(entry for entry in listing(folder) if entry.startswith(task + "."))
    for entry in others:
        path = os.path.join(folder, entry)
        if os.path.isfile(path) and starts_with(path, b"#!"):
            return program_problem(path)
    if others:
        return f"{task}: no program, only {', '.join(others)} (a source file is no program)"
    return f"{task}: no program"


def starts_with(path, prefix):
    try:
        with open(path, "rb") as program:
            return program.read(len(prefix)) == prefix
    except OSError:
        return False


def program_problem(path):
    name = os.path.basename(path)
    if not os.access(path, os.X_OK):
        return f"{name}: not executable"
    if not (starts_with(path, b"#!") or starts_with(path, b"\x7fELF")):
        return f"{name}: neither starts with #! nor is a program file"
    return None


def read_tasks(folder):
    checker = Checker(folder)
    tasks = checker.read_tasks()
    if checker.problems:
        raise ContestError("\n".join(checker.problems))
    return tasks


def read_contest(folder):
    checker = Checker(folder)
    tasks = checker.read_tasks()
    contestants = checker.read_contestants()
    if checker.problems:
        raise ContestError("\n".join(checker.problems))
    notes = []
    for name in contestants:
        for task in tasks:
            note = program_note(os.path.join(folder, "contestants", name), task.name)
            if note:
                notes.append(f"contestants/{name}/{note}: judged as not submitted")
    return Contest(folder, tasks, contestants, tuple(notes))
