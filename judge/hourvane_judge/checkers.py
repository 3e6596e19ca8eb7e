"""The checker column of the tasks file: how a task's outputs are compared with its answers.
exact (the default) leaves it to the scorer byte for byte; lines, tokens and float:EPS are the
built-in checkers installed beside the job; anything else names a checker program of the
contest's own, a path inside the contest folder, called as INPUT OUTPUT ANSWER."""

import os
import re

BUILT_IN = ("exact", "lines", "tokens")
EPSILON = re.compile(r"[0-9]+(\.[0-9]*)?([eE][+-]?[0-9]+)?|\.[0-9]+([eE][+-]?[0-9]+)?")


def checker_problem(text, folder, task_name):
    """Why TEXT names no checker for the task, or None. FOLDER is the contest folder."""
    if text in BUILT_IN:
        return None
    if text.startswith("float:"):
        if EPSILON.fullmatch(text[len("float:"):]):
            return None
        return f"float:EPS needs EPS a decimal number of 0 or more, found {text!r}"
    if task_name == "profit":
        return "the task profit is judged by its own checker only"
    if os.path.isabs(text) or text.startswith("-") or ".." in text.split("/"):
        return f"the checker {text!r} is none of exact, lines, tokens, float:EPS nor a path " \
               "inside the contest folder"
    path = os.path.join(folder, text)
    if not os.path.isfile(path):
        return f"the checker {text!r} is none of exact, lines, tokens, float:EPS nor a " \
               "program of the contest folder"
    if not os.access(path, os.X_OK):
        return f"the checker program {text!r} is not executable"
    return None


def job_word(text):
    """The checker as the job takes it: exact, lines, tokens, float:EPS or program:PATH."""
    if text in BUILT_IN or text.startswith("float:") or text == "package":
        return text
    return "program:" + text
