"""The judges' words for how a test went, from its run report and its test report: AC
(accepted), PA (a part of the marks), WA (wrong answer), PE (presentation error), TLE, MLE and
OLE (the time, memory and output limits), RTE (runtime error), CE (compile error), NS (not
submitted: no program to start) and JE (the judge failed)."""

from .report_keys import KEYS

# Every outcome, in the legend's order, with its words.
OUTCOME_WORDS = (
    ("AC", "accepted"), ("PA", "partly accepted"), ("WA", "wrong answer"),
    ("PE", "presentation error"), ("TLE", "time limit exceeded"),
    ("MLE", "memory limit exceeded"), ("OLE", "output limit exceeded"),
    ("RTE", "runtime error"), ("CE", "compile error"), ("NS", "not submitted"),
    ("JE", "judge error"),
)
# A package validator's verdict, as the job writes it into the test report.
PACKAGE_VERDICTS = {"accepted": "AC", "wrong-answer": "WA", "judge-error": "JE"}
# The signal that ends a program that writes past the output limit (SIGXFSZ).
OUTPUT_LIMIT_SIGNAL = "25"
OUTPUT_LIMIT_VERDICT = "output-limit"


def cpu_milliseconds(run):
    try:
        return round(float(run.get(KEYS.TIME, "")) * 1000)
    except ValueError:
        return 0


def outcome(task, run, judgement, points):
    """The outcome of one test of TASK whose reports are RUN and JUDGEMENT, worth POINTS."""
    status = run.get(KEYS.STATUS)
    if status == "CE":
        return "CE"
    if judgement.get(KEYS.CHECKER_VERDICT) == "judge-error":
        return "JE"
    if judgement.get(KEYS.VERDICT) == "stopped" or status is None:
        return "JE"
    if status == "XX":
        # A program that could not be started is the contestant's; any other failure to run
        # it (the box could not be made) the judge's.
        return "NS" if run.get(KEYS.MESSAGE, "").startswith("cannot start ") else "JE"
    if run.get(KEYS.OOM_KILLED) == "1":
        return "MLE"
    if status == "TO" or (task.cpu_ms and cpu_milliseconds(run) > task.cpu_ms):
        return "TLE"
    # Ended by the limit's signal, or failed at the limit, which a program that ignores the
    # signal does (the job's verdict on an output it left at its limit).
    if (status == "SG" and run.get(KEYS.EXIT_SIGNAL) == OUTPUT_LIMIT_SIGNAL) or \
            judgement.get(KEYS.CHECKER_VERDICT) == OUTPUT_LIMIT_VERDICT:
        return "OLE"
    # A problem package's validator judged the test: in an interactive test also one whose
    # program wrote after the validator had ended (a broken pipe).
    if task.package and judgement.get(KEYS.CHECKER_VERDICT) in PACKAGE_VERDICTS:
        return PACKAGE_VERDICTS[judgement[KEYS.CHECKER_VERDICT]]
    if status in ("RE", "SG"):
        return "RTE"
    if judgement.get(KEYS.CHECKER_VERDICT) == "presentation-error":
        return "PE"
    if judgement.get(KEYS.VERDICT) == "passed":
        partial = KEYS.CHECKER_POINTS in judgement and str(points) != task.mark
        return "PA" if partial else "AC"
    return "PA" if points > 0 else "WA"
