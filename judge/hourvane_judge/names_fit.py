"""Whether the contest's names fit the results folder: every file name made of a contestant's or
a task's name within the length its file system allows, no two contestants that look the same
(equal once normalised to NFC), and none that differ only in letter case where that file system
does not tell letter case apart. Each problem is one line, as the contest check's are."""

import os
import tempfile
import unicodedata

from . import work_folder
from .page import contestant_page_name
from .work_folder import NAMES

# The files that a test makes in a work folder.
TEST_FILES = (NAMES.RUN_REPORT, NAMES.TEST_REPORT, NAMES.CHECKER_WORDS, NAMES.KEPT_OUTPUT,
              NAMES.KEPT_ERRORS)


def contestant_file_names(name):
    """The names of the files and folders of the results folder that hold NAME: its page, the
    page while it is written, its work folder."""
    return (contestant_page_name(name) + ".new", contestant_page_name(name), name)


def task_file_names(task):
    """The longest names of a work folder's files that hold TASK's name."""
    return tuple(work_folder.name(pattern, task.name, task.tests).rsplit("/", 1)[-1]
                 for pattern in TEST_FILES)


def existing(folder):
    """FOLDER, or the nearest folder above it that exists."""
    folder = os.path.abspath(folder)
    while not os.path.isdir(folder) and os.path.dirname(folder) != folder:
        folder = os.path.dirname(folder)
    return folder


def name_limit(folder):
    """The longest file name, in bytes, that FOLDER's file system takes."""
    return os.statvfs(existing(folder)).f_namemax


def folds_case(folder):
    """Whether FOLDER's file system finds a file under its name in other letters' case: a file of
    a lower-case name made there, looked up in upper case."""
    probe, path = tempfile.mkstemp(prefix=".hourvane-case-", dir=folder)
    os.close(probe)
    try:
        other = os.path.join(folder, os.path.basename(path).upper())
        return os.path.exists(other) and os.path.samefile(other, path)
    finally:
        os.unlink(path)


def shown(name):
    """The name, and where it holds more than plain letters, its code points spelled out."""
    spelled = ascii(name)[1:-1]
    return name if spelled == name else f"{name} ({spelled})"


def same_once(names, key):
    """The groups of names (in their order) that KEY makes equal."""
    groups = {}
    for name in names:
        groups.setdefault(key(name), []).append(name)
    return [group for group in groups.values() if len(group) > 1]


def problems(contest, results, case_folds=None):
    """The lines that refuse the contest's names for the results folder RESULTS (which exists
    unless CASE_FOLDS says whether its file system folds letter case)."""
    lines = []
    limit = name_limit(results)
    where = f"the file system of {results}"
    for name in contest.contestants:
        longest = max(contestant_file_names(name), key=lambda file: len(file.encode()))
        size = len(longest.encode())
        if size > limit:
            lines.append(f"contestants/{name}: the name makes the file name {longest} of "
                         f"{size} bytes, over the {limit} that {where} allows")
    for task in contest.tasks:
        longest = max(task_file_names(task), key=lambda file: len(file.encode()))
        size = len(longest.encode())
        if size > limit:
            lines.append(f"tasks: the task name {task.name} makes the file name {longest} of "
                         f"{size} bytes, over the {limit} that {where} allows")
    for group in same_once(contest.contestants, lambda name: unicodedata.normalize("NFC", name)):
        lines.append(" and ".join(f"contestants/{shown(name)}" for name in group)
                     + ": the same name once normalised (NFC): they would look the same in the "
                     "tables")
    if case_folds is None:
        case_folds = folds_case(results)
    if case_folds:
        for group in same_once(contest.contestants,
                               lambda name: unicodedata.normalize("NFC", name).casefold()):
            if len({unicodedata.normalize("NFC", name) for name in group}) > 1:
                lines.append(" and ".join(f"contestants/{name}" for name in group)
                             + f": names that differ only in letter case, which {where} does "
                             "not tell apart")
    return lines
