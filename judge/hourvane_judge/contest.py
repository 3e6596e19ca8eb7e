"""The contest folder: its tasks, the number of tests of each, and its contestants."""

import os
import re
from dataclasses import dataclass

from .checkers import checker_problem

# The scorer puts a task on the scoreboard line that its third letter chooses.
SLOT_LETTERS = {"o": 1, "s": 2, "g": 3}
WHOLE_NUMBER = re.compile(r"[+-]?[0-9]+")


class ContestError(Exception):
    """A contest folder that cannot be judged; the text says why, for a person."""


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

    def task_in_slot(self, slot):
        return next((task for task in self.tasks if task.slot == slot), None)


def slot_of(name):
    """The scoreboard line (1..3) that a task's name chooses, or None."""
    return SLOT_LETTERS.get(name[2]) if len(name) >= 3 else None


def count_tests(answers, name):
    """Tests are numbered from 1 up to the last one that has an answer file."""
    count = 0
    while os.path.isfile(os.path.join(answers, f"{name}.r{count + 1}")):
        count += 1
    return count


def read_tasks(folder):
    path = os.path.join(folder, "tasks")
    try:
        with open(path, encoding="utf-8") as tasks_file:
            lines = tasks_file.read().splitlines()
    except OSError as error:
        raise ContestError(f"cannot read {path}: {error.strerror}") from None
    tasks = []
    for number, line in enumerate(lines, start=1):
        fields = line.split()
        if not fields:
            continue
        where = f"{path} line {number}"
        if not 3 <= len(fields) <= 5:
            raise ContestError(f"{where}: expected NAME SECONDS MARK [MEMORY [CHECKER]], "
                               f"found {line.strip()!r}")
        name, seconds, mark = fields[:3]
        # "-" keeps a column's default.
        memory, checker = (fields[3:] + ["-", "-"])[:2]
        checker = "exact" if checker == "-" else checker
        problem = checker_problem(checker, folder, name)
        if problem:
            raise ContestError(f"{where}: {problem}")
        slot = slot_of(name)
        if slot is None:
            raise ContestError(f"{where}: the third letter of {name!r} chooses no scoreboard "
                               "line (o, s or g)")
        if tasks and slot <= tasks[-1].slot:
            raise ContestError(f"{where}: {name!r} belongs on scoreboard line {slot}, "
                               f"which {tasks[-1].name!r} comes at or after")
        for value, what in ((seconds, "SECONDS"), (mark, "MARK")):
            if not WHOLE_NUMBER.fullmatch(value):
                raise ContestError(f"{where}: {what} {value!r} is not a whole number")
        tests = count_tests(os.path.join(folder, "answers"), name)
        if tests == 0:
            raise ContestError(f"{where}: task {name!r} has no answers/{name}.r1")
        tasks.append(Task(name, seconds, mark, slot, tests, memory, checker))
    if not tasks:
        raise ContestError(f"{path}: no tasks")
    return tuple(tasks)


def read_contestants(folder):
    path = os.path.join(folder, "contestants")
    try:
        names = os.listdir(path)
    except OSError as error:
        raise ContestError(f"cannot read {path}: {error.strerror}") from None
    return tuple(sorted(name for name in names
                        if not name.startswith(".") and os.path.isdir(os.path.join(path, name))))


def read_contest(folder):
    return Contest(folder, read_tasks(folder), read_contestants(folder))
