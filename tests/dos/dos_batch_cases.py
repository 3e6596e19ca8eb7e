"""The cases of a judging batch under DOSBox: every run ends in time and the batch goes on,
and every run leaves the PC as it found it (memory, the timer chip), whatever the child did;
and the scorer reads an environment of any size DOS allows."""
import re

from cases import Case, pattern, vectors_back
from dos_runner_cases import ticks

AFTER = {"AFTER.TXT": b"after\r\n"}
TIME = re.compile(rb"ticks (\d+) seconds (\d+)\r\n")
# Beside the limit and the tick that ends it, the runner's own start and end take a tick.
RUNNER_TICKS = 1
LATE_AT_MOST = 2


def time_taken(result):
    found = TIME.fullmatch(result.read("TIME.TXT") or b"")
    return (int(found.group(1)), int(found.group(2))) if found else None


def ended_in_time(limit):
    def check(result):
        taken = time_taken(result)
        if taken is None:
            return "no TIME.TXT: the run did not end"
        if taken[0] > limit + 1 + LATE_AT_MOST + RUNNER_TICKS:
            return f"the run took {taken[0]} BIOS ticks: the child was ended {taken[0] - limit - 1 - RUNNER_TICKS} ticks late"
        return None
    return check


def lateness_note(limit):
    def note(result):
        taken = time_taken(result)
        return "no TIME.TXT" if taken is None else f"{taken[0]} BIOS ticks for a limit of {limit} (ended at tick {limit + 1})"
    return note


# INT 21h console input, a read of standard input, INT 16h and INT 15h waits, and DOS calls
# that return at once, each called over and over by CALLWAIT.EXE.
WAITS = {
    "01": "waits for the console with echo (21h 01h)",
    "07": "waits for the console (21h 07h)",
    "08": "waits for the console without echo (21h 08h)",
    "0A": "waits for a line (21h 0Ah)",
    "3F": "reads the console (21h 3Fh)",
    "16": "waits for a key (16h 00h)",
    "86": "waits in the BIOS (15h 86h)",
    "2C": "loops on get time (21h 2Ch)",
    "0B": "loops on check input (21h 0Bh)",
}


def in_time(kind, what):
    return Case(f"a child that {what} is ended in time and the batch goes on",
                commands=[f"\\RUNREC.EXE \\HOURVANE.EXE 1 \\CALLWAIT.EXE {kind} > OUTPUT.TXT",
                          "echo after> AFTER.TXT"],
                # A line input echoes the CR that ended it.
                output=pattern(rb"\r?"),
                expect={"Hourvane.Txt": b"18\r\n", **AFTER}, dos_checks=[vectors_back, ended_in_time(18)],
                notes=[lateness_note(18)], dos_only=True, seconds=1.3)


# Keys typed before the run reach the child through the hooks as they would without them: each
# kind once, with what it gets. Only what the call takes is typed, so that no key is left over.
TYPED = {
    "01": ("a", "", b"a"),
    "08": ("a", "", b"a"),
    "0A": ("ab", " CR", b"ab"),
    "3F": ("ab", " CR", b"ab\r\n"),
    "16": ("a", "", b"a"),
}


def typed_keys_arrive(kind, typed, end, got):
    return Case(f"keys typed before a run reach a child that {WAITS[kind]}",
                commands=[f"\\KEYPUT.EXE {typed}{end}",
                          f"\\RUNREC.EXE \\HOURVANE.EXE 5 \\CALLWAIT.EXE {kind} 1 > OUTPUT.TXT"],
                output=pattern(rb".*"), expect={"Hourvane.Txt": ticks(0, 2), "GOT.TXT": got},
                dos_checks=[vectors_back], dos_only=True)


MEMORY_LINES = re.compile(rb"(\d+)\r\n(\d+)\r\n")


def memory_as_before(result):
    lines = MEMORY_LINES.fullmatch(result.read("MEMORY.TXT") or b"")
    if lines is None:
        return f"MEMORY.TXT {result.read('MEMORY.TXT')!r}: the last child did not run"
    if lines.group(1) != lines.group(2):
        return f"a child gets {int(lines.group(2))} bytes after the resident runs, {int(lines.group(1))} before"
    return None


def memory_note(result):
    lines = MEMORY_LINES.fullmatch(result.read("MEMORY.TXT") or b"")
    return "no figures" if lines is None else f"before {int(lines.group(1))} bytes, after {int(lines.group(2))}"


def after_residents(name, resident_run, runs, exit=None):
    """MEMFREE.EXE under the runner before and after the resident runs; exit is RUNREC's record."""
    return Case(name, commands=["\\HOURVANE.EXE 5 \\MEMFREE.EXE > OUT0.TXT"]
                + [f"\\HOURVANE.EXE 5 {resident_run} > OUTR.TXT"] * runs
                + ["\\HOURVANE.EXE 5 \\MEMFREE.EXE > OUTPUT.TXT"],
                expect={"Hourvane.Txt": pattern(rb"(?:[0-2]\r\n){%d}" % (runs + 2))},
                dos_checks=[memory_as_before], notes=[memory_note], dos_only=True, exit=exit,
                seconds=0.3 * (runs + 2))


def slow_enough(result):
    taken = time_taken(result)
    if taken is None:
        return "no TIME.TXT"
    # 55 ticks are 3.02 s; the real-time clock counts whole seconds.
    if taken[1] < 2:
        return f"a 3 s run took {taken[1]} s by the real-time clock: the timer runs fast"
    return None


BASE = {"TASK": "cost", "NO": "2", "MARK": "3", "RES": "ans"}
BOARD = b"0 10 4\r\n\r\n5+5+0\r\n2+0+2\r\n"


def large_environment(size):
    return Case(f"the scorer finds its variables behind {size} bytes of environment", env=dict(BASE),
                commands=[f"\\BIGENV.EXE {size} > OUTPUT.TXT"],
                files={"TEMP": BOARD, "cost.res": b"42\r\n", "ans/cost.r2": b"42\r\n"},
                expect={"TEMP": b"0 13 4\r\n\r\n5+5+0+3\r\n2+0+2\r\n"}, dos_only=True,
                notes=[lambda result: f"block and last entry at {result.read('BLOCK.TXT')!r}"])


def on_screen(expected):
    def check(result):
        screen = result.read("SCREEN.TXT") or b""
        return None if re.search(expected, screen) else f"not on the screen: {expected!r}"
    return check


CASES = [in_time(kind, what) for kind, what in WAITS.items()] + [
    typed_keys_arrive(kind, *typing) for kind, typing in TYPED.items()] + [
    # Standard error is the console on DOS: the line is on the screen, not in OUTPUT.TXT.
    Case("a child that cannot be started: the runner's line on the console",
         commands=["cls", "\\HOURVANE.EXE 5 NOSUCH.EXE > OUTPUT.TXT", "\\SCRNDUMP.EXE"],
         expect={"Hourvane.Txt": ticks(0, 2)},
         dos_checks=[on_screen(rb"Hourvane: cannot start NOSUCH\.EXE: file not found \(2\) *\r\n")],
         dos_only=True, exit=None),
    after_residents("ten resident children leave the eleventh the memory of the first", "\\RESIDENT.EXE", 10),
    after_residents("a resident child of the child is freed too", "\\RUNREC.EXE \\RESIDENT.EXE", 3, exit=0),
    Case("after a child that sped up the timer, the next limit takes its time",
         commands=["\\HOURVANE.EXE 1 \\FASTTIME.EXE > OUT1.TXT",
                   "\\RUNREC.EXE \\HOURVANE.EXE 3 \\FOREVER.EXE > OUTPUT.TXT"],
         expect={"Hourvane.Txt": b"18\r\n55\r\n"}, dos_checks=[slow_enough], dos_only=True, seconds=4.5, last=True,
         notes=[lambda result: f"BIOS ticks and seconds of the 3 s run: {time_taken(result)}"]),
    large_environment(2000),
    large_environment(30000),
]
