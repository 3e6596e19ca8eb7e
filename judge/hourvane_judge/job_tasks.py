"""The job's tasks file: the contest's tasks as every job reads them, written once per run.

One `KEY VALUE` per line: the key, one space, and the value to the end of the line, as it
stands (it may hold spaces; it never holds a control character). `task NAME` starts a task's
block, and the lines after it, up to the next `task`, are that task's; the lines before the
first `task` are the job's own. Blank lines and lines that start with `#` are skipped, a key a
reader does not know is skipped, and a key may stand more than once (its values in order). A
key left out means its default. Read by the job (judge_contestant.sh) and its helper
(job_helpers/job_tasks.cpp)."""

from . import languages
from .checkers import job_word

FILE_NAME = "job-tasks"
FIRST_LINE = "# hourvane-judge job tasks"
# On the other machines the built validators travel into the job's contest folder.
REMOTE_VALIDATORS = "{contest}/validators"


class JobTasksError(ValueError):
    """A value the file cannot hold."""


def job_lines(contest, remote=False):
    """The job's own (key, value) pairs, before the first task: `scoring tests` where each
    test is scored on a scoreboard of its own (contest.py), `validators` where its packages'
    validators are (REMOTE: as the other machines find them), and the languages installed."""
    lines = [] if contest.on_scoreboard_lines else [("scoring", "tests")]
    if contest.validators:
        lines.append(("validators", REMOTE_VALIDATORS if remote else contest.validators))
    return lines + languages.job_lines(contest.languages)


def task_lines(task):
    """The (key, value) pairs of one task, its `task` line first; a default is left out."""
    lines = [("task", task.name), ("seconds", task.seconds), ("mark", task.mark),
             ("tests", str(task.tests))]
    if task.memory != "-":
        lines.append(("memory", task.memory))
    if task.checker != "exact":
        lines.append(("checker", job_word(task.checker)))
    if task.answer != "file":
        lines.append(("answer", task.answer))
    if task.cpu_ms:
        lines += [("cpu-ms", str(task.cpu_ms)), ("wall-ms", str(task.wall_ms))]
    # A problem package's tests and validator (package_tasks.py).
    lines += list(task.package_lines)
    return lines


def line(key, value):
    if any(ord(character) < 32 or ord(character) == 127 for character in key + value):
        raise JobTasksError(f"{key} {value!r}: a control character cannot travel to the job")
    return f"{key} {value}\n"


def text(contest, remote=False):
    """The whole file for CONTEST; REMOTE: for the jobs on the other machines."""
    lines = [FIRST_LINE + "\n"]
    lines += [line(key, value) for key, value in job_lines(contest, remote)]
    for task in contest.tasks:
        lines += [line(key, value) for key, value in task_lines(task)]
    return "".join(lines)


def write(contest, path, remote=False):
    with open(path, "w", encoding="utf-8", newline="\n") as tasks:
        tasks.write(text(contest, remote))


def read(path):
    """(job's pairs, [task's pairs, ...]) of the file at PATH, every pair as it stands."""
    job, tasks = [], []
    with open(path, encoding="utf-8", newline="\n") as lines:
        for whole in lines:
            whole = whole.rstrip("\n")
            if not whole or whole.startswith("#"):
                continue
            key, _, value = whole.partition(" ")
            if key == "task":
                tasks.append([])
            (tasks[-1] if tasks else job).append((key, value))
    return job, tasks
