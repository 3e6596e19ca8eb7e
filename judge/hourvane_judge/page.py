"""standings.html: one self-contained page (no script, nothing fetched) with the standings and,
per contestant and task, one small cell per test coloured by what happened in it."""

from html import escape

from .tables import ranked

# Class, legend text and colour of each outcome, in the legend's order.
OUTCOMES = (
    ("passed", "passed", "#2e9d4f"),
    ("wrong", "wrong answer", "#d64541"),
    ("time-limit", "time limit", "#e8a317"),
    ("runtime-error", "runtime error or signal", "#8e44ad"),
    ("not-started", "not started", "#5d6d7e"),
    ("missing-output", "missing output", "#b7c0c7"),
    ("stopped", "scorer stopped", "#000000"),
)

STYLE = """
body { font: 15px/1.4 system-ui, sans-serif; margin: 1em; color: #1b1f23; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; }
th, td { padding: .35em .6em; border-bottom: 1px solid #d0d7de; text-align: left; vertical-align: top; }
th { background: #f3f5f7; }
td.rank, td.sum, .total { font-variant-numeric: tabular-nums; font-weight: 600; }
.total { display: block; }
.tests { display: flex; flex-wrap: wrap; gap: 2px; max-width: 22em; }
.test { display: inline-block; min-width: 1.3em; height: 1.3em; line-height: 1.3em; font-size: .7em;
        text-align: center; color: #fff; border-radius: 2px; cursor: default; }
.legend { display: flex; flex-wrap: wrap; gap: .4em 1.2em; list-style: none; padding: 0; margin: 1em 0; }
.legend .test { margin-right: .3em; vertical-align: middle; }
.missing-output { color: #1b1f23; }
@media (max-width: 40em) {
  table, tbody, tr, td { display: block; }
  thead { display: none; }
  tr.contestant { border-bottom: 2px solid #d0d7de; padding: .3em 0; }
  td { border: none; padding: .15em 0; }
  td.rank, td.name { display: inline; font-size: 1.1em; }
  td.rank { margin-right: .3em; }
  td.rank::after { content: "."; }
  td.task .total { display: inline; }
  td.task::before, td.sum::before { content: attr(data-label) ": "; font-weight: 400; }
}
""" + "".join(f".{name} {{ background: {colour}; }}\n" for name, _, colour in OUTCOMES)


def outcome_class(run, judgement):
    status = run.get("status")
    verdict = judgement.get("verdict")
    if verdict == "stopped":
        return "stopped"
    if status == "TO":
        return "time-limit"
    if status in ("RE", "SG"):
        return "runtime-error"
    if status == "XX":
        return "not-started"
    if verdict == "passed":
        return "passed"
    if verdict == "missing-output":
        return "missing-output"
    return "wrong"


def first_difference(judgement):
    """Where a wrong output went wrong, as the test report locates it."""
    if "line" in judgement:
        return (f"line {judgement['line']} column {judgement.get('column', '?')}: "
                f"expected \"{judgement.get('expected', '')}\" found \"{judgement.get('found', '')}\"")
    if "reference" in judgement:
        return (f"claimed {judgement.get('claimed', '')}, allocation worth "
                f"{judgement.get('allocation-value', '')}, reference {judgement['reference']}")
    return ""


def tooltip(test):
    run, judgement = test.run, test.judgement
    lines = [f"{test.task} test {test.test}: {run.get('status', '?')}"
             + (f", {run['message']}" if run.get("message") else "")]
    lines.append(f"{run.get('ticks', '?')} ticks, CPU {run.get('time', '?')} s, "
                 f"wall {run.get('time-wall', '?')} s, peak memory {run.get('max-rss', '?')} KiB")
    lines.append(f"verdict {judgement.get('verdict', '?')}, mark {judgement.get('mark', '?')}")
    if judgement.get("verdict") == "stopped":
        lines.append(judgement.get("message", ""))
    elif judgement.get("verdict") == "failed":
        lines.append(first_difference(judgement))
    return "\n".join(line for line in lines if line)


def test_cell(test):
    css = outcome_class(test.run, test.judgement)
    return (f'<span class="test {css}" title="{escape(tooltip(test))}">{test.test}</span>')


def contestant_row(contest, rank, outcome):
    cells = [f'<td class="rank">{rank}</td>', f'<td class="name">{escape(outcome.name)}</td>']
    for task in contest.tasks:
        tests = "".join(test_cell(test) for test in outcome.tests if test.task == task.name)
        cells.append(f'<td class="task" data-label="{escape(task.name)}">'
                     f'<span class="total">{outcome.totals[task.slot - 1]}</span>'
                     f'<span class="tests">{tests}</span></td>')
    cells.append(f'<td class="sum" data-label="sum">{outcome.sum}</td>')
    return f'<tr class="contestant">{"".join(cells)}</tr>'


def legend(outcomes):
    present = {outcome_class(test.run, test.judgement) for outcome in outcomes
               for test in outcome.tests}
    items = "".join(f'<li><span class="test {name}"></span>{text}</li>'
                    for name, text, _ in OUTCOMES if name != "stopped" or name in present)
    return f'<ul class="legend">{items}</ul>'


def standings_html(contest, outcomes, title):
    head = "".join(f"<th>{escape(task.name)}</th>" for task in contest.tasks)
    rows = "\n".join(contestant_row(contest, rank, outcome) for rank, outcome in ranked(outcomes))
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>{escape(title)}: standings</title>
<style>{STYLE}</style>
</head>
<body>
<h1>{escape(title)}: standings</h1>
<div class="scroll">
<table class="standings">
<thead><tr><th>Rank</th><th>Contestant</th>{head}<th>Sum</th></tr></thead>
<tbody>
{rows}
</tbody>
</table>
</div>
{legend(outcomes)}
<p>Hover over a test for its run: status, ticks, CPU time, peak memory and, for a wrong
answer, where it first differs.</p>
</body>
</html>
"""
