"""The runner's cases that need no child program of a platform's own: run against the DOS build
under DOSBox and against the Linux build. The one table of its console texts byte for byte."""
from cases import Case, pattern, vectors_back

BANNER = b"Hourvane 1.0 - time-limited program runner\r\n\r\n"
USAGE = b"Usage:\r\n     Hourvane.exe  TimeInSeconds  ExeFileName" + b" " * 29 + b"\r\n\r\n"
STOP_207 = pattern(rb"Runtime error 207 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n")

CASES = [
    Case("no arguments", "runner", output=BANNER + USAGE, absent=["Hourvane.Txt"]),
    Case("one argument", "runner", ["abc"], output=BANNER, absent=["Hourvane.Txt"]),
    Case("a time that is no number", "runner", ["abc", "CHILD.EXE"], exit=1,
         output=b"Error: wrong TIME value: abc\r\n", absent=["Hourvane.Txt"]),
    Case("1.5 is no number", "runner", ["1.5", "CHILD.EXE"], exit=1,
         output=b"Error: wrong TIME value: 1.5\r\n", absent=["Hourvane.Txt"]),
    # DOS's command line cannot hold an empty argument.
    Case("an empty time", "runner", ["", "CHILD.EXE"], exit=1, output=b"Error: wrong TIME value: \r\n",
         absent=["Hourvane.Txt"], linux_only=True),
    Case("a tick limit beyond 32 bits", "runner", ["117993608", "CHILD.EXE"], exit=207, output=STOP_207,
         absent=["Hourvane.Txt"], stop_in="tick_"),
    Case("a negative tick limit beyond 32 bits", "runner", ["-117993608", "CHILD.EXE"], exit=207,
         output=STOP_207, absent=["Hourvane.Txt"], stop_in="tick_"),
    Case("a child that does not exist", "runner", ["5", "NOSUCH.EXE"],
         expect={"Hourvane.Txt": pattern(rb"[0-9]\r\n")}, dos_checks=[vectors_back]),
    Case("the run log grows by a line, its Ctrl-Z cut", "runner", ["5", "NOSUCH.EXE"],
         files={"Hourvane.Txt": b"182\r\n\x1a\x1a"}, expect={"Hourvane.Txt": pattern(rb"182\r\n[0-9]\r\n")}),
]
