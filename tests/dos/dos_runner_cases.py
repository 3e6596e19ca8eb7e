"""The runner's cases with the DOS child programs, under DOSBox only: ticks, the countdown
cells, the vector table around every run, the child's command tail and FCBs, and the memory a
child gets."""
import os
import re
import struct

from cases import Case, pattern, vectors_back

CORNER_UNTOUCHED = b"-\x07-\x07"
def corner(*expected):
    def check(result):
        actual = result.read("CORNER.BIN")
        return None if actual in expected else f"corner {actual!r}, expected {' or '.join(map(repr, expected))}"
    return check


def ticks(low, high):
    return pattern(b"(" + b"|".join(str(n).encode() for n in range(low, high + 1)) + rb")\r\n")


def killed(name, seconds, child, logged, shown=(CORNER_UNTOUCHED,), args=(), last=False, duration=None):
    return Case(name, "runner", [str(seconds), f"\\{child}.EXE", *args], expect={"Hourvane.Txt": logged},
                dos_checks=[vectors_back, corner(*shown)], dos_only=True,
                seconds=duration if duration is not None else max(seconds, 0) + 0.3, last=last)


def tail_and_fcbs(result):
    data = result.read("TAIL.BIN")
    if data is None:
        return "the child did not run"
    first, second, tail = data[0:12], data[16:28], data[0x24:]
    problems = []
    if first != b"\x00A       TXT":
        problems.append(f"first FCB {first!r}")
    if second != b"\x00B       DAT":
        problems.append(f"second FCB {second!r}")
    if tail[:1 + 14 + 1] != b"\x0ea.txt b.dat c \r":
        problems.append(f"tail {tail[:20]!r}")
    return "; ".join(problems) or None


MEMORY_LINES = re.compile(rb"(\d+)\r\n(\d+)\r\n")
# Beside what its header asks for, the runner holds its program segment prefix, the memory
# control blocks of its two blocks and the copy of the environment DOS makes for it.
PSP_AND_BLOCKS = 256 + 2 * 16
ENVIRONMENT_AT_MOST = 1024


def header_asks(image):
    """The bytes an MZ image asks DOS for: the loaded bytes and the minimum allocation."""
    with open(image, "rb") as file:
        header = struct.unpack("<14H", file.read(28))
    last_page, pages, header_paragraphs, minimum = header[1], header[2], header[4], header[5]
    file_size = pages * 512 - (512 - last_page if last_page else 0)
    return file_size - header_paragraphs * 16 + minimum * 16


def memory_figures(result):
    """(free run directly, free under the runner, what the runner's header asks), or None."""
    lines = MEMORY_LINES.fullmatch(result.read("MEMORY.TXT") or b"")
    if lines is None:
        return None
    asked = header_asks(os.path.join(os.path.dirname(result.folder), "HOURVANE.EXE"))
    return int(lines.group(1)), int(lines.group(2)), asked


def memory_under_runner(result):
    figures = memory_figures(result)
    if figures is None:
        return "no memory figures"
    direct, under_runner, asked = figures
    held = direct - under_runner
    if not asked + PSP_AND_BLOCKS <= held <= asked + PSP_AND_BLOCKS + ENVIRONMENT_AT_MOST:
        return (f"a child gets {under_runner} bytes under the runner, {direct} run directly: the runner "
                f"holds {held}, its header asks for {asked}")
    return None


def memory_note(result):
    figures = memory_figures(result)
    if figures is None:
        return "no memory figures"
    direct, under_runner, asked = figures
    return (f"largest free block: {direct} bytes run directly, {under_runner} under HOURVANE.EXE "
            f"({direct - under_runner} less; its header asks for {asked})")


CASES = [
    killed("a never-ending child under 1 s is killed, 18 logged", 1, "FOREVER", b"18\r\n"),
    killed("2 s show 01 in the corner, 36 logged", 2, "FOREVER", b"36\r\n", shown=[b"0\x4f1\x4f"]),
    killed("3 s show 02, 01, then 00", 3, "FOREVER", b"55\r\n", shown=[b"0\x4f0\x4f"]),
    killed("0 s kill at the first tick", 0, "FOREVER", b"0\r\n"),
    killed("a negative limit kills at the first tick", -3, "FOREVER", b"0\r\n"),
    killed("a child looping in DOS calls is killed", 1, "DOSLOOP", b"18\r\n"),
    killed("a child waiting for a key is killed", 1, "WAITKEY", b"18\r\n"),
    killed("a vector the killed child changed is put back", 1, "VECKILL", b"18\r\n"),
    # The wait ends about tick 55, when the corner may turn from 03 to 02.
    killed("a 3 s wait logs 54 or 55", 5, "WAITSEC", ticks(54, 55), shown=[b"0\x4f3\x4f", b"0\x4f2\x4f"], args=["3"], duration=3.3),
    # 23 at tick 19, 22 at tick 37 if the child still runs then.
    killed("a 123 s limit shows the seconds modulo 100", 123, "WAITSEC", ticks(36, 37), shown=[b"2\x4f3\x4f", b"2\x4f2\x4f"],
           args=["2"], duration=2.3),
    Case("the child gets its tail and two FCBs", "runner", ["5", "\\TAILECHO.EXE", "a.txt", "b.dat", "c"],
         expect={"Hourvane.Txt": ticks(0, 2)}, dos_checks=[vectors_back, tail_and_fcbs], dos_only=True),
    Case("the memory a child gets", commands=["\\MEMFREE.EXE", "\\HOURVANE.EXE 5 \\MEMFREE.EXE > OUTPUT.TXT"],
         expect={"Hourvane.Txt": ticks(0, 2)}, dos_checks=[memory_under_runner], notes=[memory_note],
         dos_only=True, exit=None, seconds=0.5),
    Case("a Ctrl-Break while a child runs ends the child with 255, the program goes on",
         commands=["\\RUNREC.EXE /B \\BREAKIN.EXE > OUTPUT.TXT"], exit=255, dos_checks=[vectors_back],
         dos_only=True),
    # It keeps its memory: the last case of its DOSBox start.
    killed("vectors of a program that stays resident are put back", 5, "RESIDENT", ticks(0, 2), last=True,
           duration=0.3),
]
