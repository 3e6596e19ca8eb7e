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
    dos_only: bool = False                      # needs the DOS child programs
    commands: List[str] = dataclasses.field(default_factory=list)  # DOS commands in place of one run
    dos_checks: List[Callable] = dataclasses.field(default_factory=list)  # result -> problem or None
    notes: List[Callable] = dataclasses.field(default_factory=list)       # result -> text to print
    seconds: float = 0.0                        # how long the case takes under DOSBox
    last: bool = False                          # runs after the other cases of its DOSBox start


def pattern(text: bytes) -> "re.Pattern[bytes]":
    return re.compile(text, re.S)
