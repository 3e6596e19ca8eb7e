"""The contest folder: its tasks, the number of tests of each, and its contestants, checked
before anything runs. Each problem is one line that names the file; a contest with any is not
judged. A program that is missing or cannot run is a note: its tests are judged as not
submitted.

A contest whose tasks all fit the scorer's three scoreboard lines (each name's third letter
chooses a line, in order, and no line's total can leave 0..255) and that has no groups is of
the scoreboard's shape: its TEMP holds the marks, as the scorer keeps them. Any other contest
is scored test by test, each test on a scoreboard of its own, and its tasks' totals are the
sums of their tests' marks (or of their groups')."""

import os
import re
import unicodedata
from dataclasses import dataclass

from .checkers import checker_problem
from .languages import LanguagesError, language_of, read_table
from .package_tasks import package_folders, package_task
from .wording import counted

# The scorer puts a task on the scoreboard line that its third letter chooses.
SLOT_LETTERS = {"o": 1, "s": 2, "g": 3}
WHOLE_NUMBER = re.compile(r"[+-]?[0-9]+")
# A time limit with a decimal point is on CPU time, to the millisecond.
CPU_SECONDS = re.compile(r"([0-9]{1,5})\.([0-9]{1,3})")
WALL_SECONDS = re.compile(r"([0-9]{1,5})(?:\.([0-9]{1,3}))?")
ANSWER_PLACES = ("file", "stdout")
KIBIBYTES = re.compile(r"[1-9][0-9]*")
# A scoreboard line holds a total of 0..255; the task profit scores on tests 1 to 10 only.
LARGEST_TOTAL = 255
PROFIT_TESTS = 10
PROFIT_TABLE = "PROFIT.DAT"


class ContestError(Exception):
    """A contest folder that cannot be judged; the text says why, a line per problem."""


@dataclass(frozen=True)
class Task:
    name: str
    seconds: str
    mark: str
    slot: int
    tests: int
    memory: str = "-"
    checker: str = "exact"
    # A CPU limit in milliseconds and the wall limit above it; 0: SECONDS is the whole-second
    # wall limit of the runner's command line alone.
    cpu_ms: int = 0
    wall_ms: int = 0
    # Where the program writes its answer: the file TASK.res or its standard output.
    answer: str = "file"
    # (marks, tests) of each group of answers/TASK.groups, in its order.
    groups: tuple = ()
    # The page handed to a contestant shows where its outputs differ from the answers.
    handout_answers: bool = False
    # A problem package's task (package_tasks.py): the name it shows, its folder, the keys of
    # the job's tasks file that carry its tests and validator, and its samples.
    title: str = ""
    package: str = ""
    package_lines: tuple = ()
    samples: tuple = ()

    def group_of(self, test):
        """The index of the group that holds TEST, or None."""
        return next((index for index, (_, tests) in enumerate(self.groups) if test in tests),
                    None)


@dataclass(frozen=True)
class Contest:
    folder: str
    tasks: tuple
    contestants: tuple
    # "contestants/NAME: ..." for every program that will be judged as not submitted.
    notes: tuple = ()
    # TEMP's three lines hold the marks (see above); otherwise each test is scored alone.
    on_scoreboard_lines: bool = True
    # The languages table (languages.Language), those not installed among them.
    languages: tuple = ()
    # The entries of contestants/ that are no folders (a bob.zip, a dangling link): not judged.
    not_folders: tuple = ()
    # The folder of its packages' built validators (package_tasks.with_validators); "": none.
    validators: str = ""

    def task_in_slot(self, slot):
        return next((task for task in self.tasks if task.slot == slot), None)


def slot_of(name):
    """The scoreboard line (1..3) that a task's name chooses, or None."""
    return SLOT_LETTERS.get(name[2]) if len(name) >= 3 else None


def unsafe(name):
    """Why a contestant's or a task's name cannot be judged safely, or None."""
    if any(ord(character) < 32 or ord(character) == 127 for character in name):
        return "holds a control character"
    if "/" in name or "\\" in name:
        return "holds a / or a \\"
    if name.startswith((".", "-")):
        return "starts with . or -"
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        return "is not UTF-8"
    # Characters that show as nothing or as a blank (a zero-width space, a bidi override, a
    # no-break space) would let two names look alike: a contestant judged beside its look-alike.
    for character in name:
        if character != " " and unicodedata.category(character) in ("Cc", "Cf", "Zs", "Zl", "Zp"):
            return f"holds an invisible or blank-like character (U+{ord(character):04X})"
    return None


# A field that is SECONDS (or MARK): a task line's first one ends its name.
SECONDS_FIELD = re.compile(r"[0-9]+(\.[0-9]+)?")


def name_with_blanks(fields):
    """The name a task line gives in more than one word ("two words 1 1", or quoted), or None."""
    first_number = next((at for at, field in enumerate(fields) if SECONDS_FIELD.fullmatch(field)),
                        None)
    # A second word that starts as a number would is SECONDS written wrong ("1,5").
    if first_number is None or first_number < 2 or fields[1][0] in "0123456789+-.":
        return None
    return " ".join(fields[:first_number]).strip("\"'")


def milliseconds(text):
    """Seconds written with at most three decimals, in milliseconds."""
    whole, _, fraction = text.partition(".")
    return int(whole) * 1000 + int((fraction + "000")[:3])


def listing(folder):
    try:
        return sorted(os.listdir(folder))
    except FileNotFoundError:
        return []


def numbered(entries, name, letter):
    """{number: entry} of the entries NAME.<letter>N of a folder."""
    pattern = re.compile(re.escape(name) + r"\." + letter + r"([0-9]+)")
    found = {}
    for entry in entries:
        match = pattern.fullmatch(entry)
        if match:
            found[int(match.group(1))] = entry
    return found


class Checker:
    """Collects the problems of one contest folder, each a line naming the file."""

    def __init__(self, folder):
        self.folder = folder
        self.problems = []
        self.not_folders = []
        self.answers = listing(os.path.join(folder, "answers"))
        self.inputs = listing(os.path.join(folder, "inputs"))

    def problem(self, text):
        self.problems.append(text)

    def count_tests(self, name, where):
        """Tests are numbered 1 up to the last answer; every number between needs one."""
        answers = numbered(self.answers, name, "r")
        if not answers:
            self.problem(f"{where}: task {name!r} has no answers/{name}.r1")
            return 0
        last = max(answers)
        for number in range(1, last + 1):
            if number not in answers:
                self.problem(f"answers/{name}.r{number}: missing, and answers/"
                             f"{answers[last]} is there")
        for number, entry in answers.items():
            if entry != f"{name}.r{number}":
                self.problem(f"answers/{entry}: not read (test {number} is answers/"
                             f"{name}.r{number})")
        return last

    def check_scores(self, name, mark, tests, where):
        """The profit task's test count; whether the task's marks fit a scoreboard line."""
        if name == "profit":
            if tests > PROFIT_TESTS:
                self.problem(f"answers/profit.r{tests}: the task profit scores on tests 1 to "
                             f"{PROFIT_TESTS} only")
            return True
        total = int(mark) * tests
        if total < 0:
            self.problem(f"{where}: MARK {mark} on {counted(tests, 'test')} of {name!r} can make "
                         f"{total}, outside the 0..{LARGEST_TOTAL} a scoreboard line holds")
        elif int(mark) > LARGEST_TOTAL:
            self.problem(f"{where}: MARK {mark} of {name!r} is above the {LARGEST_TOTAL} the "
                         "scorer gives a test")
        return total <= LARGEST_TOTAL

    def read_groups(self, name, tests):
        """The groups of answers/TASK.groups: (marks, tests) a line, tests as N or A-B."""
        path = os.path.join(self.folder, "answers", name + ".groups")
        try:
            with open(path, encoding="utf-8") as groups_file:
                lines = groups_file.read().splitlines()
        except FileNotFoundError:
            return ()
        except (OSError, UnicodeDecodeError) as error:
            self.problem(f"answers/{name}.groups: cannot be read: "
                         f"{getattr(error, 'strerror', None) or error}")
            return ()
        groups, grouped = [], {}
        for number, line in enumerate(lines, start=1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            where = f"answers/{name}.groups line {number}"
            if len(words) < 2 or not words[0].isdigit() or int(words[0]) > 10 ** 6:
                self.problem(f"{where}: expected MARKS TEST... (MARKS a whole number), found "
                             f"{line.strip()!r}")
                continue
            members = []
            for word in words[1:]:
                first, dash, last = word.partition("-")
                if not first.isdigit() or (dash and not last.isdigit()):
                    self.problem(f"{where}: {word!r} is neither a test nor FIRST-LAST")
                    continue
                span = range(int(first), int(last if dash else first) + 1)
                if not span or not 1 <= span[0] <= span[-1] <= tests:
                    self.problem(f"{where}: {word!r} is not among the tests 1 to {tests}")
                    continue
                for test in span:
                    if test in grouped:
                        self.problem(f"{where}: test {test} is in the group of line "
                                     f"{grouped[test]} already")
                    else:
                        grouped[test] = number
                        members.append(test)
            groups.append((int(words[0]), tuple(members)))
        return tuple(groups)

    def read_settings(self, words, where):
        """{key: value} of the SETTING=VALUE words of a tasks line."""
        settings = {}
        for word in words:
            key, equals, value = word.partition("=")
            if not equals or key not in ("answer", "wall", "handout"):
                self.problem(f"{where}: {word!r} is no setting (answer=file|stdout, "
                             "wall=SECONDS, handout=answers)")
            elif key == "handout" and value != "answers":
                self.problem(f"{where}: handout={value} is not handout=answers")
            elif key == "answer" and value not in ANSWER_PLACES:
                self.problem(f"{where}: answer={value} is neither answer=file nor "
                             "answer=stdout")
            elif key == "wall" and not (WALL_SECONDS.fullmatch(value)
                                        and milliseconds(value) > 0):
                self.problem(f"{where}: wall={value} is not a number of seconds above 0")
            else:
                settings[key] = value
        return settings

    def check_table(self):
        tables = [entry for entry in self.answers if entry.upper() == PROFIT_TABLE]
        if not tables:
            self.problem(f"answers/{PROFIT_TABLE}: missing, and the task profit needs its table")
        elif len(tables) > 1:
            self.problem(f"answers/{' and answers/'.join(tables)}: one profit table, not "
                         f"{len(tables)}")

    def check_inputs(self, tasks):
        by_name = {task.name: task for task in tasks}
        pattern = re.compile(r"(.*)\.i([0-9]+)")
        for entry in self.inputs:
            match = pattern.fullmatch(entry)
            if not match:
                continue
            task = by_name.get(match.group(1))
            number = int(match.group(2))
            if task is None:
                self.problem(f"inputs/{entry}: no task {match.group(1)!r} in tasks")
            elif not 1 <= number <= task.tests or entry != f"{task.name}.i{number}":
                self.problem(f"inputs/{entry}: no answer answers/{task.name}.r{number}")

    def fit_task_name(self, name):
        """Whether a package's folder names a task; a problem where it does not."""
        why = unsafe(name) or ("holds a blank: a task's name is one word"
                               if any(character.isspace() for character in name) else None)
        if why:
            self.problem(f"problems/{name}: the task name {name!r} {why}")
        return why is None

    def read_tasks(self):
        """The tasks in their order; whether they fit the scoreboard's three lines."""
        path = os.path.join(self.folder, "tasks")
        packages = package_folders(self.folder)
        if packages and not os.path.exists(path):
            # Without a tasks file every package is a task, in name order.
            tasks = [package_task(Task, name, folder, self.problems)
                     for name, folder in packages.items() if self.fit_task_name(name)]
            return tuple(task for task in tasks if task is not None), False
        try:
            with open(path, encoding="utf-8") as tasks_file:
                lines = tasks_file.read().splitlines()
        except (OSError, UnicodeDecodeError) as error:
            raise ContestError(f"cannot read {path}: "
                               f"{getattr(error, 'strerror', None) or error}") from None
        tasks, lines_of = [], {}
        fit_lines = True
        for number, line in enumerate(lines, start=1):
            fields = line.split()
            settings_at = next((at for at, field in enumerate(fields) if "=" in field),
                               len(fields))
            fields, setting_words = fields[:settings_at], fields[settings_at:]
            if not fields and not setting_words:
                continue
            where = f"tasks line {number}"
            split_name = name_with_blanks(fields)
            if split_name:
                self.problem(f"{where}: {split_name!r} is no task name: a task's name is one word, "
                             f"without blanks, as its files' names are (found {fields[1]!r} "
                             "where SECONDS should be)")
                continue
            if not 3 <= len(fields) <= 5:
                self.problem(f"{where}: expected NAME SECONDS MARK [MEMORY_KIB [CHECKER]] "
                             f"[SETTING=VALUE...], found {line.strip()!r}")
                continue
            name, seconds, mark = fields[:3]
            # "-" keeps a column's default.
            memory, checker = (fields[3:] + ["-", "-"])[:2]
            checker = "exact" if checker == "-" else checker
            why = unsafe(name)
            if why:
                self.problem(f"{where}: the task name {name!r} {why}")
                continue
            if name in lines_of:
                self.problem(f"{where}: task {name!r} again (first on line {lines_of[name]})")
                continue
            lines_of[name] = number
            if name in packages:
                task = package_task(Task, name, packages[name], self.problems,
                                    (seconds, mark, memory))
                fit_lines = False
                if task is not None:
                    tasks.append(task)
                continue
            problem = checker_problem(checker, self.folder, name)
            if problem:
                self.problem(f"{where}: {problem}")
            settings = self.read_settings(setting_words, where)
            slot = slot_of(name)
            if slot is None or (tasks and (tasks[-1].slot == 0 or slot <= tasks[-1].slot)):
                fit_lines = False
            numbers_ok = True
            cpu_ms = wall_ms = 0
            if CPU_SECONDS.fullmatch(seconds):
                cpu_ms = milliseconds(seconds)
                wall_ms = (milliseconds(settings["wall"]) if "wall" in settings
                           else 2 * cpu_ms + 1000)
                if cpu_ms == 0:
                    self.problem(f"{where}: SECONDS {seconds} is no time at all")
                elif wall_ms < cpu_ms:
                    self.problem(f"{where}: wall={settings['wall']} is below the CPU limit "
                                 f"{seconds}")
                # The runner's whole seconds: the wall limit's, rounded up.
                seconds = str(-(-wall_ms // 1000))
            elif not WHOLE_NUMBER.fullmatch(seconds):
                self.problem(f"{where}: SECONDS {seconds!r} is neither whole seconds (2) nor "
                             "seconds of CPU time (1.5)")
            elif "wall" in settings:
                self.problem(f"{where}: wall= needs SECONDS of CPU time (with a decimal point)")
            if not WHOLE_NUMBER.fullmatch(mark):
                self.problem(f"{where}: MARK {mark!r} is not a whole number")
                numbers_ok = False
            if memory != "-" and not KIBIBYTES.fullmatch(memory):
                self.problem(f"{where}: MEMORY_KIB {memory!r} is not a positive whole number")
            tests = self.count_tests(name, where)
            if numbers_ok and tests and not self.check_scores(name, mark, tests, where):
                fit_lines = False
            if name == "profit":
                self.check_table()
            groups = self.read_groups(name, tests) if tests else ()
            if groups:
                fit_lines = False
                if name == "profit":
                    self.problem(f"answers/{name}.groups: the task profit has no groups")
            if settings.get("answer") == "stdout" and name == "profit":
                self.problem(f"{where}: the task profit's answer is its file profit.res")
            tasks.append(Task(name, seconds, mark, slot or 0, tests, memory, checker, cpu_ms,
                              wall_ms, settings.get("answer", "file"), groups,
                              "handout" in settings))
        if not tasks and not self.problems:
            self.problem("tasks: no tasks")
        self.check_inputs(tasks)
        return tuple(tasks), fit_lines

    def read_contestants(self):
        path = os.path.join(self.folder, "contestants")
        try:
            entries = sorted(os.listdir(path))
        except OSError as error:
            raise ContestError(f"cannot read {path}: {error.strerror}") from None
        names = []
        for entry in entries:
            if not os.path.isdir(os.path.join(path, entry)):
                self.not_folders.append(entry)
                continue
            why = unsafe(entry)
            if why:
                self.problem(f"contestants/{entry!r}: the name {why}")
            else:
                names.append(entry)
        return tuple(names)


def program_note(folder, task, languages=()):
    """Why a contestant's folder holds no program the job would run for a task, or None. The
    job's rule: the file named after the task, else the first TASK.* that starts with #!, and
    only an executable file; else the first TASK.EXT in byte order of a language of the
    table, compiled, where that language is installed."""
    exact = os.path.join(folder, task)
    if os.path.isfile(exact):
        return program_problem(exact)
    others = sorted(entry for entry in listing(folder) if entry.startswith(task + "."))
    for entry in others:
        path = os.path.join(folder, entry)
        if os.path.isfile(path) and os.access(path, os.X_OK) and starts_with(path, b"#!"):
            return None
    for entry in others:
        language = language_of(entry, task, languages)
        path = os.path.join(folder, entry)
        # A link is no source: the job never reads what it names.
        if language and os.path.isfile(path) and not os.path.islink(path):
            return f"{entry}: language {language.name}: {language.missing}" if language.missing \
                else None
    for entry in others:
        path = os.path.join(folder, entry)
        if os.path.isfile(path) and starts_with(path, b"#!"):
            return program_problem(path)
    if others:
        return f"{task}: no program, only {', '.join(others)} (of no language of the table)"
    return f"{task}: no program"


def starts_with(path, prefix):
    try:
        with open(path, "rb") as program:
            return program.read(len(prefix)) == prefix
    except OSError:
        return False


def program_problem(path):
    name = os.path.basename(path)
    if not os.access(path, os.X_OK):
        return f"{name}: not executable"
    if not (starts_with(path, b"#!") or starts_with(path, b"\x7fELF")):
        return f"{name}: neither starts with #! nor is a program file"
    return None


def read_tasks(folder):
    checker = Checker(folder)
    tasks, _ = checker.read_tasks()
    if checker.problems:
        raise ContestError("\n".join(checker.problems))
    return tasks


def read_contest(folder):
    checker = Checker(folder)
    tasks, fit_lines = checker.read_tasks()
    contestants = checker.read_contestants()
    try:
        languages = read_table(folder)
    except LanguagesError as error:
        checker.problems += str(error).splitlines()
    if checker.problems:
        raise ContestError("\n".join(checker.problems))
    notes = []
    for name in contestants:
        for task in tasks:
            note = program_note(os.path.join(folder, "contestants", name), task.name, languages)
            if note:
                notes.append(f"contestants/{name}/{note}: judged as not submitted")
    return Contest(folder, tasks, contestants, tuple(notes), fit_lines, languages,
                   tuple(checker.not_folders))
