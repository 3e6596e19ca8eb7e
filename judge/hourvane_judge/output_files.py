"""Writes the tables and pages of a results folder, all of them anew or none: each goes to a
temporary file first, and only when all are written do they replace the old ones."""

import glob
import os
import shutil
import time

from .page import (contestant_html, contestant_page_name, handout_page_name, sample_path,
                   standings_html)
from .reports import read_results
from .tables import results_csv, shown_names, standings_csv


class TablesNotWritten(Exception):
    """The tables could not be written; the old ones stay. The text says why."""


def write_all(texts):
    """{path: text}: every file replaced, or none (TablesNotWritten)."""
    written = []
    try:
        for path, text in texts.items():
            temporary = path + ".new"
            written.append(temporary)
            with open(temporary, "w", encoding="utf-8", newline="") as output:
                output.write(text)
                output.flush()
                os.fsync(output.fileno())
    except OSError as error:
        for temporary in written:
            try:
                os.unlink(temporary)
            except OSError:
                pass
        raise TablesNotWritten(f"cannot write {written[-1]}: {error.strerror}") from None
    for path in texts:
        os.replace(path + ".new", path)


def copy_samples(contest, results):
    """The samples of each problem package's task beside the pages, which link them."""
    for task in contest.tasks:
        for path in task.samples:
            target = os.path.join(results, sample_path(task, path))
            try:
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(path, target)
            except OSError as error:
                raise TablesNotWritten(f"cannot copy the sample {path}: {error.strerror}") from None


def write_tables(contest, results, missing=0, total=0, read=None):
    """The tables and pages of every contestant judged into RESULTS/work; MISSING of TOTAL
    tests not judged makes them say that they are incomplete. READ: what was read of some
    work folders already (reports.read_results)."""
    outcomes = read_results(results, contest.tasks, read, contest.on_scoreboard_lines)
    title = os.path.basename(os.path.abspath(contest.folder))
    judged_at = time.strftime("%Y-%m-%d %H:%M %Z")
    texts = {
        os.path.join(results, "results.csv"): results_csv(outcomes, missing, total,
                                                              shown_names(contest)),
        os.path.join(results, "standings.csv"): standings_csv(contest, outcomes, missing, total),
        os.path.join(results, "standings.html"):
            standings_html(contest, outcomes, title, judged_at, missing=missing, total=total),
        os.path.join(results, "standings-public.html"):
            standings_html(contest, outcomes, title, judged_at, public=True, missing=missing,
                           total=total),
    }
    for outcome in outcomes:
        page = os.path.join(results, contestant_page_name(outcome.name))
        texts[page] = contestant_html(contest, outcome, title, judged_at)
        handout = os.path.join(results, handout_page_name(outcome.name))
        texts[handout] = contestant_html(contest, outcome, title, judged_at, handout=True)
    copy_samples(contest, results)
    write_all(texts)
    # The pages of a contestant no longer in the work folder go with it.
    for pattern in (contestant_page_name("*"), handout_page_name("*")):
        for page in glob.glob(os.path.join(glob.escape(results), pattern)):
            if page not in texts:
                os.remove(page)
