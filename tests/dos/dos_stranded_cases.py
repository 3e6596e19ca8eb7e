"""A hostile child that DOSBox's own DOS does not survive, in a DOSBox start of its own: its
run ends in time and is logged, and the batch stops after it.

DOSBox's DOS makes a console input by running the BIOS's key read inside it: a child that
leaves the input from a handler of its own leaves DOSBox's DOS inside the call for good."""
from cases import Case, pattern
from dos_batch_cases import ended_in_time, lateness_note
from dos_hostile_cases import PROBE

CASES = [
    Case("a child that leaves a console input by a path of its own is ended in time",
         commands=["\\RUNREC.EXE \\HOURVANE.EXE 1 \\STRAND.EXE leave > OUTPUT.TXT"],
         output=pattern(rb".*"), expect={"Hourvane.Txt": PROBE}, dos_checks=[ended_in_time(18)],
         notes=[lateness_note(18)], dos_only=True, seconds=1.3, last=True),
]
