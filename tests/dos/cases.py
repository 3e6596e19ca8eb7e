"""The record of one case of the tables that dos_cases.py runs."""
import dataclasses
import re
from typing import Callable, Dict, List, Optional, Union

Expected = Union[bytes, "re.Pattern[bytes]"]


@dataclasses.dataclass
class Case:
    name: str
    program: str = "scorer"                     # "scorer" or "runner"
    args: List[str] = dataclasses.field(default_factory=list)
    env: Dict[str, str] = dataclasses.field(default_factory=dict)
    files: Dict[str, bytes] = dataclasses.field(default_factory=dict)
    exit: int = 0
    output: Expected = b""
    expect: Dict[str, Optional[Expected]] = dataclasses.field(default_factory=dict)
    absent: List[str] = dataclasses.field(default_factory=list)
    stop_in: Optional[str] = None               # the function the stop line's location lies in
    dos_only: bool = False                      # DOS behaviour, or needs the DOS child programs
    linux_only: bool = False                    # Linux behaviour
    commands: List[str] = dataclasses.field(default_factory=list)  # DOS commands in place of one run
    dos_checks: List[Callable] = dataclasses.field(default_factory=list)  # result -> problem or None
    notes: List[Callable] = dataclasses.field(default_factory=list)       # result -> text to print
    seconds: float = 0.0                        # how long the case takes under DOSBox
    last: bool = False                          # runs after the other cases of its DOSBox start


def pattern(text: bytes) -> "re.Pattern[bytes]":
    return re.compile(text, re.S)


# The terminate address (22h) is set by DOS itself for every program it starts: not the runner's.
DOS_OWN_VECTORS = {0x22}


def vectors_back(result):
    """Under DOSBox: every vector after the run as it was before (RUNREC's VECTORS.BIN)."""
    table = result.read("VECTORS.BIN")
    if table is None or len(table) != 2048:
        return "no vector tables recorded"
    changed = [number for number in range(256)
               if number not in DOS_OWN_VECTORS and table[4 * number:4 * number + 4] != table[1024 + 4 * number:1028 + 4 * number]]
    if changed:
        return "vectors not back: " + ", ".join(f"{n:02X}h" for n in changed)
    return None
