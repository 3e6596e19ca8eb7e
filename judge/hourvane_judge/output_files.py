"""Writes the three tables of a results folder, each anew through a temporary file."""

import os

from .page import standings_html
from .reports import read_results
from .tables import results_csv, standings_csv


def write_anew(path, text):
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8", newline="") as output:
        output.write(text)
    os.replace(temporary, path)


def write_tables(contest, results):
    outcomes = read_results(results, contest.tasks)
    title = os.path.basename(os.path.abspath(contest.folder))
    write_anew(os.path.join(results, "results.csv"), results_csv(outcomes))
    write_anew(os.path.join(results, "standings.csv"), standings_csv(contest, outcomes))
    write_anew(os.path.join(results, "standings.html"), standings_html(contest, outcomes, title))
