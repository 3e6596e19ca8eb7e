"""results.csv (one row per test) and standings.csv (one row per contestant)."""

import csv
import io
import re

from .report_keys import KEYS
from .wording import part_of

# The columns of results.csv after the contestant, the task and the test, and where each
# comes from: the run report ("run"), the test report ("test") or the tables' own ("points").
RESULTS_COLUMNS = (
    ("status", "run", KEYS.STATUS), ("ticks", "run", KEYS.TICKS), ("time", "run", KEYS.TIME),
    ("time_wall", "run", KEYS.TIME_WALL), ("max_rss_kib", "run", KEYS.MAX_RSS),
    ("verdict", "test", KEYS.VERDICT), ("mark", "test", KEYS.MARK), ("points", "points", None),
    ("exitcode", "run", KEYS.EXIT_CODE), ("exitsig", "run", KEYS.EXIT_SIGNAL),
    ("message", "message", None),
    ("max_memory_kib", "run", KEYS.MAX_MEMORY), ("offset", "test", KEYS.OFFSET),
    ("line", "test", KEYS.LINE), ("column", "test", KEYS.COLUMN),
    ("checker_verdict", "test", KEYS.CHECKER_VERDICT),
    ("checker_message", "test", KEYS.CHECKER_MESSAGE),
    ("outcome", "outcome", None),
)

RESULTS_HEADER = ("contestant", "task", "test", *(name for name, _, _ in RESULTS_COLUMNS))


def ranked(outcomes):
    """(rank, outcome) by sum, highest first, then by name; equal sums share the better rank."""
    ordered = sorted(outcomes, key=lambda outcome: (-outcome.sum, outcome.name))
    ranks = []
    for position, outcome in enumerate(ordered):
        if position and outcome.sum == ordered[position - 1].sum:
            ranks.append((ranks[-1][0], outcome))
        else:
            ranks.append((position + 1, outcome))
    return ranks


def shown_names(contest):
    """{task: the name the tables give it}: a problem package's own name (its folder's after it
    where another task shows the same), else the task's."""
    shown = {task.name: task.title or task.name for task in contest.tasks}
    counts = {}
    for text in shown.values():
        counts[text] = counts.get(text, 0) + 1
    return {name: text if counts[text] == 1 or text == name else f"{text} ({name})"
            for name, text in shown.items()}


def slot_headers(contest):
    """The task that holds each scoreboard line names its column; an empty line is slotN."""
    headers = []
    for slot in (1, 2, 3):
        task = contest.task_in_slot(slot)
        headers.append(task.name if task else f"slot{slot}")
    return headers


# A cell that starts so is a formula to a spreadsheet; a plain number is shown as one.
FORMULA_START = ("=", "+", "-", "@")
PLAIN_NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?")


def as_text(cell):
    """The cell as a spreadsheet shows it: text that would start a formula gets a ' first."""
    text = str(cell)
    if text.startswith(FORMULA_START) and not PLAIN_NUMBER.fullmatch(text):
        return "'" + text
    return text


def to_csv(rows):
    text = io.StringIO()
    csv.writer(text, lineterminator="\r\n").writerows([as_text(cell) for cell in row]
                                                       for row in rows)
    return text.getvalue()


def message(test):
    """The run's own words; where the run has none, the scorer's (a stopped judgement)."""
    return test.run.get(KEYS.MESSAGE) or test.judgement.get(KEYS.MESSAGE, "")


def results_row(name, test, shown=None):
    row = [name, (shown or {}).get(test.task, test.task), test.test]
    for _, source, key in RESULTS_COLUMNS:
        if source == "run":
            row.append(test.run.get(key, ""))
        elif source == "test":
            row.append(test.judgement.get(key, ""))
        elif source == "points":
            row.append(test.adds)
        elif source == "outcome":
            row.append(test.outcome)
        else:
            row.append(message(test))
    return row


def incomplete_row(missing, total):
    """The last row of a table that lacks tests, so that nobody takes it for final."""
    return ("INCOMPLETE", f"{part_of(missing, total, 'test')} not judged")


def results_csv(outcomes, missing=0, total=0, shown=None):
    """The table of every test; SHOWN: the tasks' names as shown_names gives them."""
    rows = [RESULTS_HEADER]
    for outcome in outcomes:
        rows += [results_row(outcome.name, test, shown) for test in outcome.tests]
    if missing:
        rows.append(incomplete_row(missing, total))
    return to_csv(rows)


# The columns of standings.csv that are no task's.
STANDINGS_OWN = ("contestant", "sum", "rank")


def task_header(shown):
    """A task's column from the name the tables give it; one named as a column of the table's
    own (an a+b task "sum") is "task NAME", so that every column has a name of its own."""
    return f"task {shown}" if shown in STANDINGS_OWN else shown


def standings_csv(contest, outcomes, missing=0, total=0):
    if contest.on_scoreboard_lines:
        rows = [("contestant", *slot_headers(contest), "sum", "rank")]
    else:
        shown = shown_names(contest)
        rows = [("contestant", *(task_header(shown[task.name]) for task in contest.tasks), "sum",
                 "rank")]
    for rank, outcome in ranked(outcomes):
        totals = outcome.totals if contest.on_scoreboard_lines else outcome.task_totals
        rows.append((outcome.name, *totals, outcome.sum, rank))
    if missing:
        rows.append(incomplete_row(missing, total))
    return to_csv(rows)
