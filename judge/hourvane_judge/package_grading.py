"""The verdict and score of a package's groups from the outcomes of their tests: a test
accepted earns its score.txt where the validator wrote one, else its accept score (or its
share of its group's score); a group aggregates its tests and subgroups by sum, min, max,
avg, or pass-fail (its whole score only when every test in it is accepted)."""

from dataclasses import dataclass

from .problem_package import Group

# The worst first, as a group's verdict takes the worst of its items.
WORST_FIRST = ("JE", "RTE", "MLE", "TLE", "OLE", "WA")


@dataclass(frozen=True)
class Result:
    verdict: str
    score: float


def group_verdict(group, verdicts):
    if group.verdict_mode == "always_accept" or not verdicts:
        return "AC"
    if group.accept_if_any_accepted and "AC" in verdicts:
        return "AC"
    if all(verdict == "AC" for verdict in verdicts):
        return "AC"
    if group.verdict_mode == "first_error":
        return next(verdict for verdict in verdicts if verdict != "AC")
    return next((kind for kind in WORST_FIRST if kind in verdicts),
                next(verdict for verdict in verdicts if verdict != "AC"))


def aggregate(aggregation, scores):
    if not scores:
        return 0.0
    if aggregation == "min":
        return min(scores)
    if aggregation == "max":
        return max(scores)
    if aggregation == "avg":
        return sum(scores) / len(scores)
    return sum(scores)


def shares(group, declared):
    """What each child of GROUP may earn at most when the group's score is DECLARED: the
    children without a score of their own share what the others leave (sum), or each may earn
    it whole (min); None where the package declares no score."""
    if declared is None:
        return [None] * len(group.children)
    given = [child.score if isinstance(child, Group) else None for child in group.children]
    if group.aggregation == "sum":
        left = declared - sum(score for score in given if score is not None)
        unnamed = sum(1 for score in given if score is None)
        share = max(left, 0.0) / unnamed if unnamed else 0.0
        return [share if score is None else score for score in given]
    return [declared if score is None else score for score in given]


def grade(group, outcomes, declared=None, into=None):
    """The Result of GROUP; OUTCOMES maps a test's name to (verdict, score.txt's score or
    None); a test without an outcome counts as not judged (JE). INTO, where given, gets the
    Result of every group by name."""
    declared = group.score if group.score is not None else declared
    results = []
    for child, share in zip(group.children, shares(group, declared)):
        if isinstance(child, Group):
            results.append(grade(child, outcomes, share, into))
            continue
        verdict, given = outcomes.get(child.name, ("JE", None))
        if verdict != "AC":
            results.append(Result(verdict, child.reject_score))
        elif given is not None:
            results.append(Result(verdict, given))
        else:
            results.append(Result(verdict, child.accept_score if share is None else share))
    verdict = group_verdict(group, [result.verdict for result in results])
    if group.aggregation == "pass-fail":
        full = declared if declared is not None else aggregate("sum", [r.score for r in results])
        score = full if all(result.verdict == "AC" for result in results) else 0.0
    else:
        score = aggregate(group.aggregation, [result.score for result in results])
    result = Result(verdict, score)
    if into is not None:
        into[group.name] = result
    return result


def best_score(group):
    """The score of GROUP with every test accepted and no score.txt."""
    return grade(group, {test.name: ("AC", None) for test in group.tests()}).score
