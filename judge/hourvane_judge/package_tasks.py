"""Problem packages as tasks of a contest: CONTEST/problems/NAME/ is the task NAME (a line of the
tasks file may name it; without a tasks file every package under problems/ is a task, in name
order). Its tests are its data/secret tests, its answer the program's standard output, its time
limit the package's (else the tasks line's), on CPU time; a pass-fail package is one group
worth the line's MARK (default 1), a scoring package's groups are its data/secret groups with
the marks it gives them. Its validator is built once, before anything is judged.

In the job tasks file a package's files are named from the folders the job finds them in, so
that a job on another machine finds its copies: `{contest}/problems/NAME/...` (the job's
contest folder, where the package's data/ travels), `{validators}/NAME/...` (the built
validators, the job key `validators`) and `{checkers}/...` (the toolkit's own programs)."""

import math
import os
from dataclasses import replace

from .package_grading import best_score
from .package_programs import BuildError, build
from .problem_package import Group, PackageError, read_package

FOLDER = "problems"
DEFAULT_SECONDS = 1.0
# The places the job puts in front of the package's paths (job_helpers/package_task.cpp).
CONTEST_PLACE, VALIDATORS_PLACE, CHECKERS_PLACE = "{contest}", "{validators}", "{checkers}"
DEFAULT_VALIDATOR = "hourvane-default-validator"


def placed(path, folder, place):
    """PATH, inside FOLDER, named from PLACE."""
    return place + "/" + os.path.relpath(path, folder).replace(os.sep, "/")


def package_folders(contest_folder):
    """{name: folder} of the packages under CONTEST/problems, in name order."""
    root = os.path.join(contest_folder, FOLDER)
    try:
        names = sorted(os.listdir(root))
    except FileNotFoundError:
        return {}
    return {name: os.path.join(root, name) for name in names
            if os.path.isdir(os.path.join(root, name))}


def whole_marks(score, where, problems):
    if not math.isclose(score, round(score)) or score < 0:
        problems.append(f"{where}: a score of {score:g}, and a contest's marks are whole numbers")
        return 0
    return int(round(score))


def groups_of(package, mark, where, problems):
    """(marks, test numbers) of each group the task's tests form, numbered in judging order."""
    numbers = {test.name: number for number, test in enumerate(package.secret.tests(), start=1)}
    if not package.scoring:
        return ((int(mark), tuple(numbers.values())),)
    groups = []
    for child in package.secret.children:
        tests = child.tests() if isinstance(child, Group) else [child]
        members = tuple(numbers[test.name] for test in tests)
        if isinstance(child, Group) and child.aggregation in ("min", "pass-fail"):
            groups.append((whole_marks(best_score(child), where, problems), members))
        elif isinstance(child, Group) and child.aggregation not in ("sum",):
            problems.append(f"{where}: data/{child.name} is graded by {child.aggregation}, which "
                            "a contest's groups cannot hold")
        else:
            # Summed: each test its own group, worth its own score.
            for test, number in zip(tests, members):
                groups.append((whole_marks(test.accept_score, where, problems), (number,)))
    return tuple(groups)


def package_task(task_class, name, folder, problems, line=None):
    """The Task of the package in FOLDER, or None with its faults in PROBLEMS. LINE: the
    (seconds, mark, memory) of the tasks line that names it, where one does."""
    where = f"{FOLDER}/{name}"
    try:
        package = read_package(folder)
    except PackageError as error:
        problems.extend(f"{where}/{fault}" for fault in str(error).splitlines())
        return None
    seconds, mark, memory = line or (None, "1", "-")
    time_limit = package.time_limit
    if time_limit is None and seconds is not None:
        try:
            time_limit = float(seconds)
        except ValueError:
            problems.append(f"{where}: the tasks line's SECONDS {seconds!r} is not a number")
            return None
    time_limit = time_limit or DEFAULT_SECONDS
    if package.validator_scores:
        problems.append(f"{where}: its validator's score.txt is judged by --verify only; a "
                        "contest gives a group's marks whole")
    cpu_ms = max(1, math.ceil(time_limit * 1000))
    wall_ms = 2 * cpu_ms + 1000
    # The package's own memory limit, else the tasks line's, else the judge's default.
    given_memory = str(int(package.limits["memory"] * 1024))
    memory_kib = memory if memory != "-" and "memory" not in package.limits["given"] \
        else given_memory
    tests = package.secret.tests()
    contest_folder = os.path.dirname(os.path.dirname(folder))
    lines = [("package", placed(folder, contest_folder, CONTEST_PLACE))]
    if package.interactive:
        lines.append(("package-interactive", "1"))
    # The package's output limit, the format's 8 MiB where it gives none, as --verify holds it.
    lines.append(("package-output", str(int(package.limits["output"] * 1024))))
    limits = package.limits
    validation = int(limits["validation_time"])
    lines += [("package-validator-cpu-seconds", str(validation)),
              ("package-validator-wall-ms", str(wall_ms + 2000 * validation)),
              # The toolkit's default validator runs without an address-space limit.
              ("package-validator-memory",
               str(int(limits["validation_memory"] * 1024) if package.validator else 0)),
              ("package-validator-output", str(int(limits["validation_output"] * 1024)))]
    for test in tests:
        lines += [("package-input", placed(test.input, contest_folder, CONTEST_PLACE)),
                  ("package-answer", placed(test.answer, contest_folder, CONTEST_PLACE)),
                  ("package-flags", " ".join(test.flags))]
    return task_class(name, str(math.ceil(wall_ms / 1000)), "1", 0, len(tests), memory_kib,
                      "package", cpu_ms, wall_ms, "stdout", groups_of(package, mark, where, problems),
                      title=package.name, package=folder, package_lines=tuple(lines),
                      samples=samples_of(package))


def samples_of(package):
    """The files of the package's samples that the pages link: each sample's input and answer,
    or for an interactive problem only its .interaction file (its input and answer are the
    validator's, never shown)."""
    files = []
    for _, input_file, answer in package.samples_shown():
        interaction = os.path.splitext(input_file)[0] + ".interaction"
        if not package.interactive:
            files += [input_file, answer]
        elif os.path.isfile(interaction):
            files.append(interaction)
    return tuple(files)


def with_validators(contest, folder):
    """CONTEST with each package task's validator built into FOLDER/TASK (the toolkit's default
    validator where the package has none); BuildError for one that does not build."""
    tasks = []
    for task in contest.tasks:
        if not task.package:
            tasks.append(task)
            continue
        package = read_package(task.package)
        if package.validator is None:
            words = (f"{CHECKERS_PLACE}/{DEFAULT_VALIDATOR}",)
        else:
            where = f"{FOLDER}/{task.name}/{os.path.relpath(package.validator.path, task.package)}"
            built = build(package.validator.path, os.path.join(folder, task.name), where,
                          int(package.limits["compilation_time"]),
                          int(package.limits["compilation_memory"]))
            inside = os.path.join(folder, "")
            words = tuple(placed(word, folder, VALIDATORS_PLACE) if word.startswith(inside)
                          else word for word in built.words)
        tasks.append(replace(task, package_lines=task.package_lines + tuple(
            ("package-validator", word) for word in words)))
    return replace(contest, tasks=tuple(tasks), validators=folder)


__all__ = ["BuildError", "package_folders", "package_task", "with_validators"]
