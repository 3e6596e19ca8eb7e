"""The cases of hostile children under DOSBox: whatever a child does to the timer, the
interrupt controllers, its vectors, its program segment prefix or DOS's state, its run ends in
time, the next run (a probe under a 1 s limit, which must log 18) ends in time too, and the PC
is left as the run found it: STATE.EXE reports it before the run, after it and after the probe."""
import re

from cases import Case, pattern, vectors_back
from dos_batch_cases import ended_in_time, lateness_note

STATES = ("BEFORE.TXT", "AFTER.TXT", "LAST.TXT")
PROBE = b"18\r\n"


def state_changes(result):
    """The lines of the state reports after the run and after the probe that differ from before."""
    before = result.read(STATES[0])
    if before is None:
        return None, "no state report before the run"
    changes = []
    for name in STATES[1:]:
        other = result.read(name)
        if other is None:
            return None, f"no {name}: the batch did not get there"
        changes += [f"{name}: {old.decode()!r} -> {new.decode()!r}"
                    for old, new in zip(before.splitlines(), other.splitlines()) if old != new]
    return changes, None


def state_kept(result):
    changes, missing = state_changes(result)
    if missing:
        return missing
    return "; ".join(changes) or None


def state_note(result):
    changes, missing = state_changes(result)
    if missing:
        return missing
    before = result.read(STATES[0]).decode().replace("\r\n", "; ")
    return "state kept: " + before if not changes else "state changed: " + "; ".join(changes)


def hostile(name, child, logged=PROBE, limit=18, seconds=1, duration=2.6, extra=()):
    """A run of child under the runner between state reports, then the probe: logged is the
    run's own line, limit its tick limit when the child is to be ended at tick limit + 1."""
    checks = [vectors_back, state_kept, *extra]
    notes = [state_note]
    if limit is not None:
        checks.append(ended_in_time(limit))
        notes.insert(0, lateness_note(limit))
    return Case(name, commands=[f"\\STATE.EXE {STATES[0]}",
                                f"\\RUNREC.EXE \\HOURVANE.EXE {seconds} {child} > OUTPUT.TXT",
                                f"\\STATE.EXE {STATES[1]}",
                                "\\HOURVANE.EXE 1 \\FOREVER.EXE > PROBE.TXT",
                                f"\\STATE.EXE {STATES[2]}"],
                output=pattern(rb".*"), expect={"Hourvane.Txt": logged if isinstance(logged, re.Pattern) else logged + PROBE}, dos_checks=checks,
                notes=notes, dos_only=True, seconds=duration)


def nothing_written(name):
    def check(result):
        return f"{name} written: {result.read(name)!r}" if result.read(name) is not None else None
    return check


def slow_enough(result, seconds=2):
    found = re.fullmatch(rb"ticks (\d+) seconds (\d+)\r\n", result.read("TIME.TXT") or b"")
    if found is None:
        return "no TIME.TXT"
    if int(found.group(2)) < seconds:
        return f"the run took {int(found.group(2))} s by the real-time clock, less than {seconds}: the child was ended early"
    return None


SHORT = pattern(rb"[0-3]\r\n18\r\n")


def residents(name, child, runs):
    """child run under the runner runs times (each stays resident) between state reports, then the probe."""
    return Case(name, commands=[f"\\STATE.EXE {STATES[0]}"]
                + [f"\\HOURVANE.EXE 5 {child} > OUTR.TXT"] * runs
                + [f"\\STATE.EXE {STATES[1]}", "\\HOURVANE.EXE 1 \\FOREVER.EXE > PROBE.TXT",
                   f"\\STATE.EXE {STATES[2]}"],
                expect={"Hourvane.Txt": pattern(rb"(?:[0-3]\r\n){%d}18\r\n" % runs)},
                dos_checks=[state_kept], notes=[state_note], dos_only=True, exit=None, seconds=0.3 * runs + 2)

CASES = [
    hostile("a child on its own INT 08h that never chains is ended in time", "\\TIMERX.EXE own"),
    hostile("a child that sets the timer chip to one shot is ended in time", "\\TIMERX.EXE oneshot"),
    hostile("a child that masks IRQ 0 is ended in time", "\\TIMERX.EXE mask"),
    hostile("a child that masks IRQ 0 and IRQ 8 and loops on a DOS call is ended in time", "\\TIMERX.EXE bothcall"),
    hostile("a child on its own INT 08h and INT 70h that loops on a DOS call is ended in time",
            "\\TIMERX.EXE vectorcall"),
    hostile("a child that masks IRQ 0 and 1 and ends leaves the controller as found", "\\TIMERX.EXE maskexit",
            logged=SHORT, limit=None, duration=1.3),
    hostile("a child that ends inside INT 1Ch leaves no interrupt in service", "\\TIMERX.EXE end1c",
            logged=SHORT, limit=None, duration=1.3),
    hostile("a child that points INT 21h at an IRET is ended in time: the end is made by DOS's own vector",
            "\\VECTRICK.EXE"),
    hostile("a child whose grandchild never ends is ended with it and writes nothing after its limit",
            "\\TREE.EXE write \\FOREVER.EXE", extra=[nothing_written("TREE.TXT")]),
    hostile("a child that loops once its grandchild has ended is ended in time", "\\TREE.EXE loop \\FOREVER.EXE"),
    hostile("a child that makes the runner's prefix the current one is ended in time", "\\PSPTRICK.EXE runner"),
    hostile("a child that makes itself its own parent is ended in time", "\\PSPTRICK.EXE orphan"),
    hostile("a child whose terminate address leads into its loop is ended in time", "\\PSPTRICK.EXE loop"),
    hostile("a child that ends itself with its terminate address in its loop does not come back",
            "\\PSPTRICK.EXE return", logged=SHORT, limit=None, duration=1.3),
    hostile("a child that changes the folder leaves it as found, the run log where the run began",
            "\\DOSSTATE.EXE folder"),
    hostile("a child that changes the drive leaves it as found, the run log where the run began",
            "\\DOSSTATE.EXE drive"),
    hostile("a child that leaves a graphics mode on leaves the video mode as found", "\\DOSSTATE.EXE graphics"),
    hostile("a child that changes the video page and cursor leaves them as found", "\\DOSSTATE.EXE screen"),
    hostile("a child that sets BREAK, VERIFY and the allocation strategy leaves them as found",
            "\\DOSSTATE.EXE settings"),
    residents("ten resident children with 15 open files each leave DOS's file table as found", "\\FILES.EXE", 10),
    residents("a resident child with 300 blocks leaves the memory as found", "\\BLOCKS.EXE", 1),
    hostile("a child whose own tick handler runs while it waits for the console is ended in time",
            "\\STRAND.EXE wait", extra=[nothing_written("TREE.TXT")]),
    # What no runner can count: time with interrupts off. The limit's ticks come once they are on.
    hostile("a child that keeps interrupts off for 2 s is ended a second after they are on", "\\TIMERX.EXE quiet",
            duration=4.6, extra=[lambda result: slow_enough(result, 3)]),
    # By the real-time clock's seconds, which the timer chip does not drive.
    hostile("a child that speeds the timer up 55 times is ended after its 3 s, not before", "\\FASTTIME.EXE",
            logged=b"55\r\n", limit=55, seconds=3, duration=4.6, extra=[lambda result: slow_enough(result)]),
]
