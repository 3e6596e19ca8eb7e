"""results.csv (one row per test) and standings.csv (one row per contestant)."""

import csv
import io

RESULTS_HEADER = ("contestant", "task", "test", "status", "ticks", "time", "time_wall",
                  "max_rss_kib", "verdict", "mark", "points")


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


def slot_headers(contest):
    """The task that holds each scoreboard line names its column; an empty line is slotN."""
    headers = []
    for slot in (1, 2, 3):
        task = contest.task_in_slot(slot)
        headers.append(task.name if task else f"slot{slot}")
    return headers


def to_csv(rows):
    text = io.StringIO()
    csv.writer(text, lineterminator="\r\n").writerows(rows)
    return text.getvalue()


def results_csv(outcomes):
    rows = [RESULTS_HEADER]
    for outcome in outcomes:
        for test in outcome.tests:
            run, judgement = test.run, test.judgement
            rows.append((outcome.name, test.task, test.test, run.get("status", ""),
                         run.get("ticks", ""), run.get("time", ""), run.get("time-wall", ""),
                         run.get("max-rss", ""), judgement.get("verdict", ""),
                         judgement.get("mark", ""), test.points))
    return to_csv(rows)


def standings_csv(contest, outcomes):
    rows = [("contestant", *slot_headers(contest), "sum", "rank")]
    for rank, outcome in ranked(outcomes):
        rows.append((outcome.name, *outcome.totals, outcome.sum, rank))
    return to_csv(rows)
