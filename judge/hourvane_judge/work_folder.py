"""The names of a contestant's work folder, read from the file that names them once for the job,
its helpers and this package (work-folder, beside the package's folder: judge/ in the source
tree, libexec/hourvane-judge once installed): NAMES.KEY (upper case, "_" for "-") is the name of
the file's KEY line, relative to the work folder, with {task} and {test} for a task's name and a
test's number; path() fills them in."""

import os
import re
import types

FILE_NAME = "work-folder"
LINE = re.compile(r"^([a-z0-9-]+) ([A-Za-z0-9{}./_-]+)$")
FIELD = re.compile(r"\{(task|test)\}")


def description_path():
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), FILE_NAME)


def read(path=None):
    """{KEY: name} of every name the file gives, KEY as the file spells it; a line that is no
    name (nor blank, nor a comment) is refused, as the build refuses it."""
    path = path or description_path()
    names = {}
    with open(path, encoding="utf-8") as description:
        for line in description.read().splitlines():
            if not line or line.startswith("#"):
                continue
            match = LINE.match(line)
            if not match:
                raise ValueError(f"{path}: not a name of the work folder: {line!r}")
            names[match[1]] = match[2]
    return names


def attribute(key):
    return key.upper().replace("-", "_")


NAMES = types.SimpleNamespace(**{attribute(key): name for key, name in read().items()})


def name(pattern, task="", test=""):
    """PATTERN (one of NAMES) with TASK and TEST filled in."""
    values = {"task": str(task), "test": str(test)}
    return FIELD.sub(lambda field: values[field[1]], pattern)


def path(work, pattern, task="", test=""):
    """WORK's file PATTERN, filled in."""
    return os.path.join(work, *name(pattern, task, test).split("/"))
