"""Writes the tables and pages of a results folder, each anew through a temporary file."""

import glob
import os
import time

from .page import contestant_html, contestant_page_name, standings_html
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
    judged_at = time.strftime("%Y-%m-%d %H:%M %Z")
    write_anew(os.path.join(results, "results.csv"), results_csv(outcomes))
    write_anew(os.path.join(results, "standings.csv"), standings_csv(contest, outcomes))
    write_anew(os.path.join(results, "standings.html"),
               standings_html(contest, outcomes, title, judged_at))
    write_anew(os.path.join(results, "standings-public.html"),
               standings_html(contest, outcomes, title, judged_at, public=True))
    pages = set()
    for outcome in outcomes:
        page = os.path.join(results, contestant_page_name(outcome.name))
        write_anew(page, contestant_html(contest, outcome, title, judged_at))
        pages.add(page)
    # The page of a contestant no longer in the work folder goes with it.
    for page in glob.glob(os.path.join(glob.escape(results), contestant_page_name("*"))):
        if page not in pages:
            os.remove(page)
