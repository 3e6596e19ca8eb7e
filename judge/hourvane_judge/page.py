"""The pages of a results folder, each self-contained (no script, nothing fetched):
standings.html, the standings with one cell per test that opens on a click or on keyboard
focus and tells the run; standings-public.html, the same standings with nothing of any answer
or output in it, to show to contestants; and a page per contestant beside them with every
test's run in full and links to the outputs kept."""

import os
from html import escape
from urllib.parse import quote

from .outcomes import OUTCOME_WORDS
from .report_keys import KEYS
from .reports import full_marks
from .tables import ranked
from .wording import counted, part_of

# Class, legend text and colour of each outcome, in the legend's order; the legend names the
# judges' word for each (outcomes.py).
OUTCOMES = (
    ("passed", "AC accepted, full marks", "#2e9d4f"),
    ("partial", "PA partial marks", "linear-gradient(135deg, #2e9d4f 0 50%, #d64541 50% 100%)"),
    ("wrong", "WA wrong answer", "#d64541"),
    ("presentation-error", "PE presentation error", "#e67e73"),
    ("time-limit", "TLE time limit", "#e8a317"),
    ("memory-limit", "MLE memory limit", "#1f78b4"),
    ("output-limit", "OLE output limit", "#17a2b8"),
    ("runtime-error", "RTE runtime error or signal", "#8e44ad"),
    ("compile-error", "CE compile error", "#7f4f24"),
    ("not-started", "NS not submitted or not started", "#5d6d7e"),
    ("missing-output", "WA missing output", "#b7c0c7"),
    ("stopped", "JE the judge failed", "#000000"),
)
# The class of each outcome; a wrong answer that is no output at all has its own.
OUTCOME_CLASSES = {"AC": "passed", "PA": "partial", "WA": "wrong", "PE": "presentation-error",
                   "TLE": "time-limit", "MLE": "memory-limit", "OLE": "output-limit",
                   "RTE": "runtime-error", "CE": "compile-error", "NS": "not-started",
                   "JE": "stopped"}

STATUS_WORDS = {"OK": "ended", "RE": "runtime error", "SG": "ended by a signal",
                "TO": "time limit", "XX": "not started", "CE": "not compiled"}

STYLE = """
body { font: 15px/1.4 system-ui, sans-serif; margin: 1em; color: #1b1f23; }
h1 { font-size: 1.4em; margin: 0 0 .1em; }
.judged { margin: 0 0 .8em; color: #4a535c; }
.scroll { overflow-x: auto; padding-bottom: 14em; margin-bottom: -13em; }
table { border-collapse: collapse; }
th, td { padding: .35em .6em; border-bottom: 1px solid #d0d7de; text-align: left; vertical-align: top; }
th { background: #f3f5f7; }
td.rank, td.sum, .total, td.number { font-variant-numeric: tabular-nums; font-weight: 600; }
.total { display: block; }
.tests { display: flex; flex-wrap: wrap; gap: 2px; max-width: 22em; }
.test { position: relative; display: inline-block; min-width: 1.3em; height: 1.3em; line-height: 1.3em;
        font-size: .7em; text-align: center; color: #fff; border-radius: 2px; cursor: pointer; }
.test:focus { outline: 2px solid #0b5cad; outline-offset: 1px; }
.run { display: none; position: absolute; z-index: 2; top: 1.6em; left: 0; width: 24em;
       padding: .5em .7em; font-size: 13px; line-height: 1.35; text-align: left;
       color: #1b1f23; background: #fff; border: 1px solid #8c959f; border-radius: 4px;
       box-shadow: 0 3px 10px rgba(0, 0, 0, .25); white-space: normal; cursor: auto; }
.test:hover .run, .test:focus .run, .test:focus-within .run, .test:target .run { display: block; }
.run b { display: block; }
.run code, .runs code { font-size: .95em; overflow-wrap: anywhere; }
.short { font-weight: normal; color: #4a535c; }
.samples { display: block; font-weight: normal; font-size: .8em; }
.legend { display: flex; flex-wrap: wrap; gap: .4em 1.2em; list-style: none; padding: 0; margin: 1em 0; }
.legend .test { margin-right: .3em; vertical-align: middle; cursor: default; }
.missing-output { color: #1b1f23; }
.partial { text-shadow: 0 0 2px #000; }
.runs td { font-size: .9em; }
.runs .test { cursor: default; }
h2 { font-size: 1.15em; margin: 1.2em 0 .4em; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; font-size: .85em; background: #f6f8fa; padding: .5em; }
.groups { margin: .2em 0 .5em; }
.incomplete { background: #fff3cd; border: 2px solid #d64541; padding: .5em .8em; font-weight: 600; }
@media (max-width: 40em) {
  table.standings, table.standings tbody, table.standings tr, table.standings td { display: block; }
  table.standings thead { display: none; }
  tr.contestant { border-bottom: 2px solid #d0d7de; padding: .3em 0; }
  table.standings td { border: none; padding: .15em 0; }
  td.rank, td.name { display: inline; font-size: 1.1em; }
  td.rank { margin-right: .3em; }
  td.rank::after { content: "."; }
  td.task .total { display: inline; }
  td.task::before, td.sum::before { content: attr(data-label) ": "; font-weight: 400; }
  .tests { max-width: none; }
  .test { min-width: 2em; height: 2em; line-height: 2em; font-size: .8em; }
  .scroll { padding-bottom: 0; margin-bottom: 0; }
  .run { position: fixed; top: .5em; left: .5em; right: .5em; width: auto; }
  .runs { font-size: .9em; }
}
@page { size: A4; margin: 12mm; }
@media print {
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { font-size: 10pt; margin: 0; }
  .scroll { overflow: visible; padding: 0; margin: 0; }
  .run, .hint { display: none !important; }
  table { width: 100%; }
  tr { break-inside: avoid; }
  thead { display: table-header-group; }
  .tests { max-width: none; }
  a { color: inherit; text-decoration: none; }
}
""" + "".join(f".{name} {{ background: {colour}; }}\n" for name, _, colour in OUTCOMES)


def outcome_class(test):
    if test.run.get(KEYS.STATUS) == "XX":
        return "not-started"
    if test.outcome == "WA" and test.judgement.get(KEYS.VERDICT) == "missing-output":
        return "missing-output"
    return OUTCOME_CLASSES.get(test.outcome, "stopped")


def contestant_page_name(name):
    """The file of a contestant's page, beside standings.html."""
    return f"contestant-{name}.html"


def cell_id(name, test):
    """The cell's id, so that standings.html#ID opens the cell as a click does."""
    return escape(quote(f"{name}.{test.task}.{test.test}", safe=""), quote=True)


def link(path):
    return escape(quote(path), quote=True)


def run_words(run):
    """What happened in the run, in words that hold nothing of its output."""
    status = run.get(KEYS.STATUS, "?")
    words = [f"{STATUS_WORDS.get(status, status)} ({status})"]
    if run.get(KEYS.EXIT_CODE) not in (None, "", "0"):
        words.append(f"exit code {run[KEYS.EXIT_CODE]}")
    if run.get(KEYS.EXIT_SIGNAL):
        words.append(f"signal {run[KEYS.EXIT_SIGNAL]}")
    if run.get(KEYS.OOM_KILLED) == "1":
        words.append("memory limit")
    return ", ".join(words)


def measures(run):
    """The run's figures that its report holds: a run never started has its ticks only."""
    parts = []
    if run.get(KEYS.TICKS):
        ticks = run[KEYS.TICKS]
        parts.append(counted(int(ticks), "tick") if ticks.isdigit() else f"{ticks} ticks")
    if run.get(KEYS.TIME):
        parts.append(f"CPU {run[KEYS.TIME]} s")
    if run.get(KEYS.TIME_WALL):
        parts.append(f"wall {run[KEYS.TIME_WALL]} s")
    memory = run.get(KEYS.MAX_MEMORY) or run.get(KEYS.MAX_RSS)
    if memory:
        parts.append(f"memory {memory} KiB")
    return ", ".join(parts)


def first_difference(judgement):
    """Where a wrong output went wrong, as the test report locates it."""
    if KEYS.LINE in judgement:
        return (f"line {judgement[KEYS.LINE]} column {judgement.get(KEYS.COLUMN, '?')}: "
                f"expected \"{judgement.get(KEYS.EXPECTED, '')}\" found \"{judgement.get(KEYS.FOUND, '')}\"")
    if KEYS.REFERENCE in judgement:
        return (f"claimed {judgement.get(KEYS.CLAIMED, '')}, allocation worth "
                f"{judgement.get(KEYS.ALLOCATION_VALUE, '')}, reference {judgement[KEYS.REFERENCE]}")
    return ""


def private_details(test):
    """The lines that quote the program, the answer or the output: never on the public page."""
    run, judgement = test.run, test.judgement
    lines = []
    if run.get(KEYS.MESSAGE):
        lines.append(run[KEYS.MESSAGE])
    if judgement.get(KEYS.VERDICT) == "stopped":
        lines.append("scorer: " + judgement.get(KEYS.MESSAGE, ""))
    elif judgement.get(KEYS.CHECKER_VERDICT):
        lines.append(f"checker: {judgement[KEYS.CHECKER_VERDICT]}"
                     + (f", {judgement[KEYS.CHECKER_MESSAGE]}" if judgement.get(KEYS.CHECKER_MESSAGE)
                        else ""))
    elif judgement.get(KEYS.VERDICT) == "failed":
        lines.append(first_difference(judgement))
    return [line for line in lines if line]


def group_words(task, test):
    """Where TEST is in a group of TASK: which, and that its marks come with all its tests."""
    group = task.group_of(test.test) if task is not None else None
    if group is None:
        return ""
    marks, members = task.groups[group]
    return (f"group {group + 1} (tests {', '.join(map(str, members))}): "
            f"{counted(marks, 'point')} for all its tests together")


def public_lines(test, task=None):
    verdict = test.judgement.get(KEYS.VERDICT, "?")
    mark = test.judgement.get(KEYS.MARK)
    words = dict(OUTCOME_WORDS).get(test.outcome, "")
    return [line for line in (f"{test.outcome} {words}".strip(), run_words(test.run),
                              measures(test.run),
                              f"verdict {verdict}" + (f", mark {mark}" if mark else "")
                              + f", {counted(test.adds, 'point')}", group_words(task, test))
            if line]


def test_cell(test, name, public, task=None):
    css = outcome_class(test)
    lines = [escape(line) for line in public_lines(test, task)]
    if not public:
        lines += [f"<code>{escape(line)}</code>" for line in private_details(test)]
        anchor = f"{test.task}-{test.test}"
        lines.append(f'<a href="{link(contestant_page_name(name))}#{link(anchor)}">'
                     f"all runs of {escape(name)}</a>")
    body = "<br>".join(lines)
    return (f'<span class="test {css}" tabindex="0" id="{cell_id(name, test)}" aria-label="{escape(test.task)} test '
            f'{test.test}: {escape(dict((n, t) for n, t, _ in OUTCOMES)[css])}">{test.test}'
            f'<span class="run"><b>{escape(test.task)} test {test.test}</b>{body}</span></span>')


def contestant_row(contest, rank, outcome, public):
    name = escape(outcome.name)
    if not public:
        name = f'<a href="{link(contestant_page_name(outcome.name))}">{name}</a>'
    cells = [f'<td class="rank">{rank}</td>', f'<td class="name">{name}</td>']
    for index, task in enumerate(contest.tasks):
        tests = "".join(test_cell(test, outcome.name, public, task) for test in outcome.tests
                        if test.task == task.name)
        cells.append(f'<td class="task" data-label="{escape(task.name)}">'
                     f'<span class="total">{outcome.task_totals[index]}</span>'
                     f'<span class="tests">{tests}</span></td>')
    cells.append(f'<td class="sum" data-label="sum">{outcome.sum}</td>')
    return f'<tr class="contestant">{"".join(cells)}</tr>'


def legend(outcomes):
    present = {outcome_class(test) for outcome in outcomes for test in outcome.tests}
    items = "".join(f'<li><span class="test {name}"></span>{text}</li>'
                    for name, text, _ in OUTCOMES
                    if name in present or name in ("passed", "partial", "wrong"))
    return f'<ul class="legend">{items}</ul>'


def document(title, body):
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>{escape(title)}</title>
<style>{STYLE}</style>
</head>
<body>
{body}
</body>
</html>
"""


def heading(contest_name, what, judged_at, counts=""):
    return (f"<h1>{escape(contest_name)}: {escape(what)}</h1>\n"
            f'<p class="judged">Judged {escape(judged_at)}{escape(counts)}</p>')


def incomplete_banner(missing, total):
    """Says that tables lacking tests are not final: MISSING of TOTAL tests not judged."""
    if not missing:
        return ""
    return (f'<p class="incomplete">Incomplete: {part_of(missing, total, "test")} not judged. '
            "These standings are not final.</p>\n")


def sample_path(task, path):
    """Where the tables keep a sample of TASK's package, from the results folder."""
    return f"samples/{task.name}/{os.path.basename(path)}"


def task_heading(task):
    """The task's name, and for a problem package the name it shows and its samples' links."""
    if not task.title:
        return escape(task.name)
    text = escape(task.title)
    if task.title != task.name:
        text += f' <span class="short">{escape(task.name)}</span>'
    links = " ".join(f'<a href="{escape(quote(sample_path(task, path)))}">'
                     f"{escape(os.path.basename(path))}</a>" for path in task.samples)
    return text + (f'<span class="samples">samples: {links}</span>' if links else "")


def standings_html(contest, outcomes, contest_name, judged_at, public=False, missing=0,
                   total=0):
    head = "".join(f"<th>{task_heading(task)}</th>" for task in contest.tasks)
    rows = "\n".join(contestant_row(contest, rank, outcome, public)
                     for rank, outcome in ranked(outcomes))
    what = "public standings" if public else "standings"
    hint = ("Click a test, or reach it with the Tab key, for its run: status, ticks, CPU time "
            "and memory" + ("." if public else ", and for a wrong answer where it first differs; "
                            "a contestant's name opens all of their runs and outputs."))
    counts = (f" · {counted(len(outcomes), 'contestant')} · {counted(len(contest.tasks), 'task')}"
              f" · {counted(sum(task.tests for task in contest.tasks), 'test')}")
    body = f"""{heading(contest_name, what, judged_at, counts)}
{incomplete_banner(missing, total)}<div class="scroll">
<table class="standings">
<thead><tr><th>Rank</th><th>Contestant</th>{head}<th>Sum</th></tr></thead>
<tbody>
{rows}
</tbody>
</table>
</div>
{legend(outcomes)}
<p class="hint">{escape(hint)}</p>"""
    return document(f"{contest_name}: {what}, judged {judged_at}", body)


def kept_links(test):
    return " ".join(f'<a href="{link(path)}">{escape(label)}</a>' for label, path in test.kept)


def run_row(test, handout=False, answers=True):
    """A test's row; as a HANDOUT, its details quote an answer only where ANSWERS allows."""
    judgement = test.judgement
    css = outcome_class(test)
    details = "" if handout and not answers else "<br>".join(
        f"<code>{escape(line)}</code>" for line in private_details(test))
    if handout and not answers and test.run.get(KEYS.MESSAGE):
        details = f"<code>{escape(test.run[KEYS.MESSAGE])}</code>"
    kept = "" if handout else f"<td>{kept_links(test)}</td>"
    return (f'<tr id="{escape(test.task)}-{test.test}">'
            f'<td class="number"><span class="test {css}">{test.test}</span></td>'
            f"<td>{escape(test.outcome)}</td>"
            f"<td>{escape(run_words(test.run))}</td><td>{escape(measures(test.run))}</td>"
            f"<td>{escape(judgement.get(KEYS.VERDICT, '?'))}</td>"
            f"<td>{escape(judgement.get(KEYS.MARK, ''))}</td><td class=\"number\">{test.adds}</td>"
            f"<td>{details}</td>{kept}</tr>")


def groups_line(task, outcome):
    """Each group of the task, its tests and the marks it earned."""
    if not task.groups:
        return ""
    tests = {test.test: test for test in outcome.tests if test.task == task.name}
    parts = []
    for number, (marks, members) in enumerate(task.groups, start=1):
        earned = all(member in tests and full_marks(task, tests[member]) for member in members)
        parts.append(f"group {number} (tests {', '.join(map(str, members))}): "
                     f"{marks if earned else 0} of {marks}")
    return f'<p class="groups">{escape("; ".join(parts))}</p>\n'


def compiler_section(outcome, task):
    words = outcome.compiler_words(task.name)
    if words is None:
        return ""
    return (f"<details{' open' if words.strip() else ''}><summary>The compiler's words</summary>"
            f"<pre>{escape(words) or '(none)'}</pre></details>\n")


def contestant_html(contest, outcome, contest_name, judged_at, handout=False):
    """A contestant's page: every test's run in full; as a HANDOUT, for that contestant alone:
    no link to anyone else's results, nothing of an answer but where its task's setting
    handout=answers allows it (where the output differs, the checker's words), no outputs
    kept."""
    sections = []
    for index, task in enumerate(contest.tasks):
        rows = "\n".join(run_row(test, handout, task.handout_answers) for test in outcome.tests
                         if test.task == task.name)
        kept = "" if handout else "\n<th>Kept</th>"
        sections.append(f"""<h2>{task_heading(task)}: {counted(outcome.task_totals[index], "point")}</h2>
{groups_line(task, outcome)}{compiler_section(outcome, task)}<div class="scroll">
<table class="runs">
<thead><tr><th>Test</th><th>Outcome</th><th>Run</th><th>Measures</th><th>Verdict</th><th>Mark</th>
<th>Points</th><th>Details</th>{kept}</tr></thead>
<tbody>
{rows}
</tbody>
</table>
</div>""")
    what = f"{outcome.name}, {counted(outcome.sum, 'point')}"
    back = "" if handout else '<p><a href="standings.html">All standings</a></p>\n'
    body = (f"{heading(contest_name, what, judged_at)}\n{back}" + "\n".join(sections)
            + f"\n{legend([outcome])}")
    return document(f"{contest_name}: {outcome.name}, judged {judged_at}", body)


def handout_page_name(name):
    """The file of the page handed to a contestant alone, beside standings.html."""
    return f"handout-{name}.html"
