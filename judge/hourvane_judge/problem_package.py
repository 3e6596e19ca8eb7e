"""A problem package: a folder with problem.yaml, data/sample/ and data/secret/ (NAME.in with
NAME.ans, in nested groups whose testdata.yaml or test_group.yaml says how they are graded),
an optional output validator (output_validators/ or output_validator/) and submissions/.
Read and checked before anything runs: each fault is one line that names the file."""

import math
import os
from dataclasses import dataclass, field, replace

import yaml

TYPES = ("pass-fail", "scoring", "interactive", "multi-pass", "submit-answer")
UNSUPPORTED_TYPES = ("multi-pass", "submit-answer")
# The keys problem.yaml may hold, in any version of the format; others are noted, not refused.
KNOWN_KEYS = {
    "problem_format_version", "type", "name", "uuid", "version", "author", "credits", "source",
    "source_url", "license", "rights_owner", "embargo_until", "limits", "keywords", "languages",
    "allow_file_writing", "constants", "validation", "validator_flags", "grading",
}
LIMIT_KEYS = {
    "time_multiplier", "time_safety_margin", "time_multipliers", "time_limit", "time_resolution",
    "memory", "output", "code", "compilation_time", "compilation_memory", "validation_time",
    "validation_memory", "validation_output", "validation_passes",
}
# The limits a package leaves to the judge: the system defaults (seconds and MiB).
DEFAULT_LIMITS = {"memory": 2048, "output": 8, "compilation_time": 60, "compilation_memory": 2048,
                  "validation_time": 60, "validation_memory": 2048, "validation_output": 8}
AGGREGATIONS = ("sum", "min", "max", "avg", "pass-fail")
VERDICT_MODES = ("worst_error", "first_error", "always_accept")
SETTINGS_FILES = ("testdata.yaml", "test_group.yaml")
SUBMISSION_FOLDERS = ("accepted", "wrong_answer", "time_limit_exceeded", "run_time_error",
                      "partially_accepted")
VALIDATOR_FOLDERS = ("output_validators", "output_validator")


class PackageError(Exception):
    """A package that cannot be judged; the text holds a line per fault."""


@dataclass(frozen=True)
class TestCase:
    # Relative to data/, without the extension: "secret/group1/01".
    name: str
    input: str
    answer: str
    # The group folder relative to data/: "sample", "secret", "secret/group1".
    group: str
    # The output validator's flags for this test: the problem's, then the group's.
    flags: tuple
    # The score of the test when accepted and no score.txt says otherwise, and when rejected.
    accept_score: float = 1.0
    reject_score: float = 0.0

    @property
    def sample(self):
        return self.group.split("/")[0] == "sample"


@dataclass(frozen=True)
class Group:
    name: str
    # In name order, tests and subgroups together: TestCase or Group.
    children: tuple
    aggregation: str = "sum"
    # The group's largest score where the package says it; None: the sum of its children's.
    score: float = None
    verdict_mode: str = "worst_error"
    accept_if_any_accepted: bool = False

    def tests(self):
        """Every test in the group and below it, in judging order."""
        found = []
        for child in self.children:
            found += child.tests() if isinstance(child, Group) else [child]
        return found


@dataclass(frozen=True)
class Validator:
    # The program's file or folder, and the language it is built with (c, cpp, python, or
    # "build" for a folder with its own build or run script).
    path: str
    language: str


@dataclass(frozen=True)
class Package:
    folder: str
    short_name: str
    # The name shown on the pages, as problem.yaml gives it (its English one when it gives
    # several), else the folder's name.
    name: str
    scoring: bool
    interactive: bool
    # The score comes from the validator's score.txt.
    validator_scores: bool
    validator: Validator
    validator_flags: tuple
    # Seconds, or None: the .timelimit file's, else the tasks line's.
    time_limit: float
    limits: dict
    sample: Group
    secret: Group
    # Lines that tell of things the judge set aside, none of them a fault.
    notes: tuple = field(default=())

    def tests(self):
        return self.sample.tests() + self.secret.tests()

    def samples_shown(self):
        """(name, input, answer or the .interaction file) of each sample, for the pages."""
        return [(test.name, test.input, test.answer) for test in self.sample.tests()]


def parse_yaml(path, where, problems):
    """The YAML document at PATH, {} for an empty one, None when it does not parse (one line
    in PROBLEMS)."""
    try:
        with open(path, encoding="utf-8") as text:
            document = yaml.safe_load(text)
    except OSError as error:
        problems.append(f"{where}: cannot be read: {error.strerror}")
        return None
    except UnicodeDecodeError:
        problems.append(f"{where}: is not UTF-8")
        return None
    except yaml.YAMLError as error:
        mark = getattr(error, "problem_mark", None)
        at = f" at line {mark.line + 1}, column {mark.column + 1}" if mark else ""
        reason = getattr(error, "problem", None) or str(error).splitlines()[0]
        problems.append(f"{where}: does not parse as YAML{at}: {reason}")
        return None
    if document is None:
        return {}
    if not isinstance(document, dict):
        problems.append(f"{where}: is not a map of keys")
        return None
    return document


def number_of(value):
    """VALUE as a finite number, or None (a bool is no number)."""
    if isinstance(value, bool):
        return None
    if isinstance(value, str):
        try:
            value = float(value.strip())
        except ValueError:
            return None
    if isinstance(value, (int, float)) and math.isfinite(value):
        return value
    return None


def flag_words(value, where, problems):
    """Validator flags given as a string of blank-separated words or a list of them."""
    if value is None:
        return ()
    if isinstance(value, str):
        return tuple(value.split())
    if isinstance(value, list) and all(isinstance(word, (str, int, float)) for word in value):
        return tuple(str(word) for word in value)
    problems.append(f"{where}: the flags are neither a string nor a list of words")
    return ()


def shown_name(value, folder_name):
    if isinstance(value, str) and value.strip():
        return value.strip()
    if isinstance(value, dict) and value:
        chosen = value.get("en", next(iter(value.values())))
        if isinstance(chosen, str) and chosen.strip():
            return chosen.strip()
    return folder_name


def problem_types(document, problems):
    """(scoring, interactive, validator scores) from type and the older validation."""
    given = document.get("type", "pass-fail")
    types = [given] if isinstance(given, str) else given
    if not isinstance(types, list) or not types or not all(isinstance(kind, str) for kind in types):
        problems.append("problem.yaml: type is neither a string nor a list of strings")
        types = ["pass-fail"]
    for kind in types:
        if kind not in TYPES:
            problems.append(f"problem.yaml: type {kind!r} is none of {', '.join(TYPES)}")
        elif kind in UNSUPPORTED_TYPES:
            problems.append(f"problem.yaml: type {kind} is not judged here")
    if "pass-fail" in types and "scoring" in types:
        problems.append("problem.yaml: type is both pass-fail and scoring")
    scoring = "scoring" in types
    interactive = "interactive" in types
    custom = False
    validator_scores = False
    validation = document.get("validation")
    if validation is not None:
        words = str(validation).split()
        if not words or words[0] not in ("default", "custom") or \
                any(word not in ("score", "interactive") for word in words[1:]) or \
                (words[0] == "default" and len(words) > 1):
            problems.append(f"problem.yaml: validation {validation!r} is neither default nor "
                            "custom with score or interactive")
        else:
            custom = words[0] == "custom"
            interactive = interactive or "interactive" in words
            validator_scores = "score" in words
            if validator_scores and not scoring:
                problems.append("problem.yaml: validation gives a score, and the problem is "
                                "not of type scoring")
    return scoring, interactive, custom, validator_scores


def read_limits(document, folder, problems):
    """The limits problem.yaml gives, with the judge's defaults; time_limit from the package's
    .timelimit file where problem.yaml has none (None: the tasks line's)."""
    given = document.get("limits") or {}
    limits = dict(DEFAULT_LIMITS)
    if not isinstance(given, dict):
        problems.append("problem.yaml: limits is not a map")
        given = {}
    for key, value in given.items():
        if key not in LIMIT_KEYS:
            problems.append(f"problem.yaml: limits has no key {key!r}")
            continue
        if key in ("time_multipliers",):
            continue
        value_number = number_of(value)
        if value_number is None or value_number <= 0:
            problems.append(f"problem.yaml: limits {key} {value!r} is not a number above 0")
            continue
        limits[key] = value_number
    # The keys the package gives itself, which come before the judge's others.
    limits["given"] = tuple(key for key in given if key in LIMIT_KEYS)
    time_limit = limits.pop("time_limit", None)
    if time_limit is None:
        path = os.path.join(folder, ".timelimit")
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as text:
                written = text.read().strip()
            time_limit = number_of(written)
            if time_limit is None or time_limit <= 0:
                problems.append(f".timelimit: {written!r} is not a number of seconds above 0")
                time_limit = None
    return time_limit, limits


def program_language(path):
    """The language a validator is built with, from its file names; None when none fits."""
    if os.path.isdir(path):
        names = sorted(os.listdir(path))
        if "build" in names or "run" in names:
            return "build"
        languages = {program_language(os.path.join(path, name)) for name in names
                     if not os.path.isdir(os.path.join(path, name))}
        languages.discard(None)
        if "__main__.py" in names:
            return "python"
        if languages <= {"c", "cpp"} and languages:
            return "cpp" if "cpp" in languages else "c"
        if languages == {"python"} and len([name for name in names if name.endswith(".py")]) == 1:
            return "python"
        return None
    ending = os.path.splitext(path)[1].lower()
    if ending == ".c":
        return "c"
    if ending in (".cc", ".cpp", ".cxx", ".c++", ".h", ".hpp"):
        return "cpp" if ending not in (".h", ".hpp") else None
    if ending == ".py":
        return "python"
    return None


def find_validator(folder, problems):
    """The package's custom output validator, or None where it has none."""
    found = []
    for kind in VALIDATOR_FOLDERS:
        path = os.path.join(folder, kind)
        if not os.path.isdir(path):
            continue
        if kind == "output_validator":
            # The folder is the program.
            found.append((kind, path))
            continue
        entries = sorted(entry for entry in os.listdir(path) if not entry.startswith("."))
        if len(entries) > 1:
            problems.append(f"{kind}/: {len(entries)} validators ({', '.join(entries)}); "
                            "one is judged with")
        found += [(f"{kind}/{entry}", os.path.join(path, entry)) for entry in entries[:1]]
    if not found:
        return None
    if len(found) > 1:
        problems.append(f"{found[0][0]} and {found[1][0]}: two output validators, one is judged "
                        "with")
    where, path = found[0]
    language = program_language(path)
    if language is None:
        problems.append(f"{where}: no validator the judge can build (a C, C++ or Python source, "
                        "or a folder with a build or run script)")
        return None
    return Validator(path, language)


@dataclass
class Settings:
    """A group's grading, as its settings file (or the closest one above it) gives it."""
    accept_score: float = 1.0
    reject_score: float = 0.0
    aggregation: str = "sum"
    score: float = None
    verdict_mode: str = "worst_error"
    accept_if_any_accepted: bool = False
    flags: tuple = ()


def group_settings(folder, where, inherited, scoring, problems):
    """The settings of the group in FOLDER: its own file's, else those INHERITED."""
    files = [name for name in SETTINGS_FILES if os.path.isfile(os.path.join(folder, name))]
    if not files:
        # A group's own score is its own: a subgroup without a file shares in its parent's.
        return replace(inherited, score=None)
    if len(files) > 1:
        problems.append(f"{where}/: both testdata.yaml and test_group.yaml")
    document = parse_yaml(os.path.join(folder, files[0]), f"{where}/{files[0]}", problems)
    if document is None:
        return inherited
    name = f"{where}/{files[0]}"
    settings = Settings(flags=inherited.flags)
    for key in ("accept_score", "reject_score"):
        if key in document:
            value = number_of(document[key])
            if value is None:
                problems.append(f"{name}: {key} {document[key]!r} is not a number")
            elif not scoring:
                problems.append(f"{name}: {key} is only for scoring problems")
            else:
                setattr(settings, key, float(value))
    grading = document.get("grading")
    scoring_map = document.get("scoring")
    if isinstance(grading, dict) or isinstance(scoring_map, dict):
        aggregation_of(grading if isinstance(grading, dict) else scoring_map, name, settings,
                       problems)
    elif grading not in (None, "default"):
        problems.append(f"{name}: grading {grading!r}: a custom grader is not judged here")
    if "grader_flags" in document:
        grader_flags(document["grader_flags"], name, settings, problems)
    for key in ("output_validator_flags", "output_validator_args"):
        if key in document:
            settings.flags = flag_words(document[key], f"{name}: {key}", problems)
    return settings


def aggregation_of(given, name, settings, problems):
    """A grading map of the newer versions: aggregation and the group's score."""
    aggregation = given.get("aggregation", settings.aggregation)
    if aggregation not in AGGREGATIONS:
        problems.append(f"{name}: aggregation {aggregation!r} is none of {', '.join(AGGREGATIONS)}")
    else:
        settings.aggregation = aggregation
    score = given.get("score", given.get("max_score"))
    if score is not None and score != "unbounded":
        value = number_of(score)
        if value is None or value < 0:
            problems.append(f"{name}: score {score!r} is not a number of 0 or more")
        else:
            settings.score = float(value)
    if given.get("verdict") == "accept_if_any_accepted":
        settings.accept_if_any_accepted = True


def grader_flags(value, name, settings, problems):
    for word in str(value or "").split():
        if word in AGGREGATIONS:
            settings.aggregation = word
        elif word in VERDICT_MODES:
            settings.verdict_mode = word
        elif word == "accept_if_any_accepted":
            settings.accept_if_any_accepted = True
        elif word != "ignore_sample":
            problems.append(f"{name}: grader flag {word!r} is not known")


def read_group(folder, where, inherited, problem_flags, scoring, problems):
    """The group in FOLDER (WHERE: its path relative to data/) with its tests and subgroups."""
    settings = group_settings(folder, f"data/{where}", inherited, scoring, problems)
    try:
        entries = sorted(os.listdir(folder))
    except OSError as error:
        problems.append(f"data/{where}/: cannot be read: {error.strerror}")
        return Group(where, ())
    bases = {}
    for entry in entries:
        path = os.path.join(folder, entry)
        if os.path.isdir(path) and not entry.endswith(".files"):
            bases.setdefault(entry, "group")
            continue
        stem, ending = os.path.splitext(entry)
        if ending in (".in", ".ans"):
            bases.setdefault(stem, set())
            if isinstance(bases[stem], set):
                bases[stem].add(ending)
            else:
                problems.append(f"data/{where}/{entry}: a test and a group of the same name")
    children = []
    for base in sorted(bases):
        kind = bases[base]
        if kind == "group":
            children.append(read_group(os.path.join(folder, base), f"{where}/{base}", settings,
                                       problem_flags, scoring, problems))
        elif kind == {".in", ".ans"}:
            children.append(TestCase(f"{where}/{base}", os.path.join(folder, base + ".in"),
                                     os.path.join(folder, base + ".ans"), where,
                                     problem_flags + settings.flags, settings.accept_score,
                                     settings.reject_score))
        elif ".in" in kind:
            problems.append(f"data/{where}/{base}.in: no {base}.ans beside it")
        else:
            problems.append(f"data/{where}/{base}.ans: no {base}.in beside it")
    return Group(where, tuple(children), settings.aggregation, settings.score,
                 settings.verdict_mode, settings.accept_if_any_accepted)


def read_package(folder):
    """The package in FOLDER, checked whole; PackageError with a line per fault."""
    problems = []
    short_name = os.path.basename(os.path.normpath(folder))
    yaml_path = os.path.join(folder, "problem.yaml")
    document = None
    if not os.path.isfile(yaml_path):
        problems.append("problem.yaml: missing")
    else:
        document = parse_yaml(yaml_path, "problem.yaml", problems)
    document = document if document is not None else {}
    notes = [f"problem.yaml: key {key!r} is not known, and is set aside"
             for key in document if key not in KNOWN_KEYS]
    scoring, interactive, custom, validator_scores = problem_types(document, problems)
    time_limit, limits = read_limits(document, folder, problems)
    problem_flags = flag_words(document.get("validator_flags"), "problem.yaml: validator_flags",
                               problems)
    validator = find_validator(folder, problems)
    if (custom or interactive) and validator is None and not any(
            line.startswith(VALIDATOR_FOLDERS) for line in problems):
        problems.append("output_validators/: missing, and the problem needs a custom validator")
    if scoring and validator is not None and not interactive and document.get("validation") is None:
        # The newer versions: a scoring problem's custom validator may write score.txt.
        validator_scores = True
    data = os.path.join(folder, "data")
    root = group_settings(data, "data", Settings(), scoring, problems) if os.path.isdir(data) \
        else Settings()
    sample_folder = os.path.join(data, "sample")
    sample = read_group(sample_folder, "sample", root, problem_flags, scoring, problems) \
        if os.path.isdir(sample_folder) else Group("sample", ())
    secret_folder = os.path.join(data, "secret")
    if os.path.isdir(secret_folder):
        secret = read_group(secret_folder, "secret", root, problem_flags, scoring, problems)
    else:
        secret = Group("secret", ())
    if not secret.tests() and not any(line.startswith("data/secret") for line in problems):
        problems.append("data/secret/: no tests (a NAME.in with its NAME.ans)")
    if problems:
        raise PackageError("\n".join(problems))
    return Package(folder, short_name, shown_name(document.get("name"), short_name), scoring,
                   interactive, validator_scores, validator, problem_flags, time_limit, limits,
                   sample, secret, tuple(notes))
