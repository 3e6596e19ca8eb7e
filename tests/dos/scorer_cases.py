"""The scorer's cases, run against the DOS build under DOSBox and against the Linux build: the one
table of how the scoreboard is loaded, judged and saved.

Task "cost" (third letter "s": slot 2), test 1, mark 3, answers in "ans", unless a case says
otherwise; the answer holds 42.
"""
import dataclasses

from cases import Case, pattern

BASE = {"TASK": "cost", "NO": "1", "MARK": "3", "RES": "ans"}
BOARD = b"0 10 4\r\n\r\n5+5+0\r\n2+0+2\r\n"


def scored(name, before, after, passes=True, changes=None, extra_files=None, dos_only=False):
    env = dict(BASE, **(changes or {}))
    files = {f"ans/{env['TASK']}.r{env['NO']}": b"42\r\n"}
    if passes:
        files[f"{env['TASK']}.res"] = b"42\r\n"
    if before is not None:
        files["TEMP"] = before
    files.update(extra_files or {})
    return Case(name, env=env, files=files, expect={"TEMP": after}, absent=["TEMP.$$$"], dos_only=dos_only)


CASES = [
    scored("no TEMP", None, b"0 3 0\r\n\r\n3\r\n\r\n"),
    scored("empty TEMP", b"", b"0 3 0\r\n\r\n3\r\n\r\n"),
    scored("missing output", None, b"0 0 0\r\n\r\n0\r\n\r\n", passes=False),
    # DOS renames only onto a free name: the old TEMP gives way to the new one.
    scored("test 2 replaces TEMP", BOARD, b"0 13 4\r\n\r\n5+5+0+3\r\n2+0+2\r\n", changes={"NO": "2"}),
    # DOS removes TEMP before it renames TEMP.$$$: a board left under the temporary name alone
    # is taken up. On Linux the rename replaces in one step, so such a file was never a board.
    dataclasses.replace(scored("a board left as TEMP.$$$ alone is taken up", None,
                               b"0 13 4\r\n\r\n5+5+0+3\r\n2+0+2\r\n", changes={"NO": "2"},
                               extra_files={"TEMP.$$$": BOARD}), dos_only=True),
    dataclasses.replace(scored("a TEMP.$$$ alone is no board on Linux", None, b"0 3 0\r\n\r\n+3\r\n\r\n",
                               changes={"NO": "2"}, extra_files={"TEMP.$$$": BOARD}), linux_only=True),
    scored("test 1 restarts the line", BOARD, b"0 13 4\r\n\r\n3\r\n2+0+2\r\n"),
    scored("spread numbers", b"  3\r\n 4   5 word\r\nr1\r\nr2\r\nr3\r\nmore\r\n", b"3 4 5\r\nr1\r\nr2+0\r\nr3\r\n",
           passes=False, changes={"NO": "2"}),
    # On DOS a lone LF is an ordinary byte; on Linux it ends a line, and the save writes CR LF.
    scored("LF-only line ends", b"1 2 3\nr1\nr2\nr3\n", b"1 5 3\r\n\r\n+3\r\n\r\n", changes={"NO": "2"},
           dos_only=True),
    dataclasses.replace(scored("LF-only line ends on Linux", b"1 2 3\nr1\nr2\nr3\n", b"1 5 3\r\nr1\r\nr2+3\r\nr3\r\n",
                               changes={"NO": "2"}), linux_only=True),
    dataclasses.replace(scored("mixed line ends on Linux", b"1 2 3\r\nr1\nr2\r\nr3", b"1 5 3\r\nr1\r\nr2+3\r\nr3\r\n",
                               changes={"NO": "2"}), linux_only=True),
    scored("missing tokens read as 0", b"9", b"9 3 0\r\n\r\n+3\r\n\r\n", changes={"NO": "2"}),
    scored("totals 255", b"255 0 255\r\nx\r\ny\r\nz\r\n", b"255 0 255\r\nx\r\ny+0\r\nz\r\n",
           changes={"NO": "2", "MARK": "0"}),
    scored("a Ctrl-Z ends the data", b"1 2 3\r\nr1\x1a\r\nr2\r\n", b"1 5 3\r\nr1\r\n+3\r\n\r\n", changes={"NO": "2"}),
    scored("a long result line is cut", b"0 0 0\r\n\r\n" + b"x" * 300 + b"\r\n\r\n",
           b"0 3 0\r\n\r\n" + b"x" * 255 + b"\r\n\r\n", changes={"NO": "2"}),
    scored("slot 1", None, b"3 0 0\r\n3\r\n\r\n\r\n", changes={"TASK": "Profit"}),
    scored("slot 3", None, b"0 0 3\r\n\r\n\r\n3\r\n", changes={"TASK": "bag"}),
    scored("test 11 separator", b"0 0 0\r\n\r\nx\r\n\r\n", b"0 3 0\r\n\r\nx +3\r\n\r\n", changes={"NO": "11"}),
    scored("hexadecimal test number", b"0 0 0\r\n\r\nx\r\n\r\n", b"0 3 0\r\n\r\nx +3\r\n\r\n", changes={"NO": "$B"}),
    scored("a wrong output", None, b"0 0 0\r\n\r\n0\r\n\r\n", passes=False,
           extra_files={"cost.res": b"41\r\n"}),
    Case("a total above 255 stops before the save", env=dict(BASE),
         files={"TEMP": b"0 300 0\r\n\r\n\r\n\r\n", "cost.res": b"42\r\n", "ans/cost.r1": b"42\r\n"},
         exit=201, output=pattern(rb"Runtime error 201 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n"),
         expect={"TEMP": b"0 300 0\r\n\r\n\r\n\r\n"}, absent=["TEMP.$$$"], stop_in="scoreboard_load|read_total"),
    Case("no task slot", env={"NO": "1", "MARK": "3", "RES": "ans"}, exit=201,
         output=pattern(rb"Runtime error 201 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n"), absent=["TEMP"], stop_in="."),
]
