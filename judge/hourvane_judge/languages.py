"""The languages table: how a contestant's source TASK.EXT is compiled (once per task, in the
box, with limits of its own) and then run on every test. Built in for the compilers and
runtimes Debian installs; CONTEST/languages adds languages or replaces one of the same name, a
line each:

    NAME | EXTENSIONS | COMPILE | RUN

EXTENSIONS are comma-separated, each with its dot; COMPILE is - for a language with nothing to
compile. A command is split into words as a shell splits it, and never run by a shell. In its
words {source} is the source, {binary} the program the compiler makes, {folder} the folder both
are in, {name} the task's name and {class} the one class a Java compiler made (TASK's where it
made that one). Blank lines and lines that start with # are skipped."""

import os
import shlex
import shutil
from dataclasses import dataclass

BUILT_IN = """\
c | .c | /usr/bin/gcc -std=gnu17 -O2 -pipe -o {binary} {source} -lm | {binary}
cpp | .cpp,.cc,.cxx | /usr/bin/g++ -std=gnu++20 -O2 -pipe -o {binary} {source} | {binary}
python3 | .py | /usr/bin/python3 -m py_compile {source} | /usr/bin/python3 {source}
java | .java | /usr/bin/javac -encoding UTF-8 -d {folder} {source} | /usr/bin/java -Xss64m -XX:+UseSerialGC -cp {folder} {class}
javascript | .js | /usr/bin/node --check {source} | /usr/bin/node {source}
rust | .rs | /usr/bin/rustc --edition 2021 -O -o {binary} {source} | {binary}
pascal | .pas,.pp | /usr/bin/fpc -O2 -o{binary} {source} | {binary}
"""
PLACES = ("{source}", "{binary}", "{folder}", "{name}", "{class}")
FILE_NAME = "languages"


class LanguagesError(Exception):
    """CONTEST/languages cannot be used; the text says why, a line per problem."""


@dataclass(frozen=True)
class Language:
    name: str
    extensions: tuple
    # The words of each command; no compile: ().
    compile: tuple
    run: tuple
    # Why it cannot be used here ("rustc is not installed"), or "".
    missing: str = ""

    def installed(self):
        """The language with the first word of each command found on PATH (named from /),
        or with what is missing said."""
        commands = []
        for words in (self.compile, self.run):
            if not words or words[0].startswith("{"):
                commands.append(words)
                continue
            found = shutil.which(words[0])
            if found is None:
                return Language(self.name, self.extensions, self.compile, self.run,
                                f"{words[0]} is not installed")
            commands.append((os.path.abspath(found),) + words[1:])
        return Language(self.name, self.extensions, commands[0], commands[1])


def parse_line(line, where, problems):
    fields = [field.strip() for field in line.split("|")]
    if len(fields) != 4:
        problems.append(f"{where}: expected NAME | EXTENSIONS | COMPILE | RUN, found "
                        f"{line.strip()!r}")
        return None
    name, extensions, compile_text, run_text = fields
    if not name or any(character.isspace() for character in name):
        problems.append(f"{where}: the language name {name!r} is empty or holds a blank")
        return None
    endings = tuple(ending.strip() for ending in extensions.split(","))
    if not all(len(ending) > 1 and ending.startswith(".") and "/" not in ending
               and not any(character.isspace() for character in ending) for ending in endings):
        problems.append(f"{where}: the extensions {extensions!r} are not .EXT,.EXT...")
        return None
    commands = []
    for text, what in ((compile_text, "compile"), (run_text, "run")):
        if what == "compile" and text == "-":
            commands.append(())
            continue
        try:
            words = tuple(shlex.split(text))
        except ValueError as error:
            problems.append(f"{where}: the {what} command {text!r}: {error}")
            return None
        if not words or any(any(ord(character) < 32 for character in word) for word in words):
            problems.append(f"{where}: the {what} command {text!r} is empty or holds a "
                            "control character")
            return None
        commands.append(words)
    return Language(name, endings, commands[0], commands[1])


def parse(text, file_name, problems):
    languages = []
    for number, line in enumerate(text.splitlines(), start=1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        language = parse_line(line, f"{file_name} line {number}", problems)
        if language:
            languages.append(language)
    return languages


def read_table(folder):
    """The built-in table with CONTEST/languages over it, each language as installed here.
    LanguagesError when the contest's file cannot be used."""
    problems = []
    table = {language.name: language for language in parse(BUILT_IN, "built-in", problems)}
    path = os.path.join(folder, FILE_NAME)
    try:
        with open(path, encoding="utf-8") as own:
            text = own.read()
    except FileNotFoundError:
        text = ""
    except (OSError, UnicodeDecodeError) as error:
        raise LanguagesError(f"{FILE_NAME}: cannot be read: "
                             f"{getattr(error, 'strerror', None) or error}") from None
    for language in parse(text, FILE_NAME, problems):
        table[language.name] = language
    if problems:
        raise LanguagesError("\n".join(problems))
    seen = {}
    for language in table.values():
        for ending in language.extensions:
            if ending in seen:
                problems.append(f"{FILE_NAME}: {ending} is an extension of both "
                                f"{seen[ending]} and {language.name}")
            seen[ending] = language.name
    if problems:
        raise LanguagesError("\n".join(problems))
    return tuple(language.installed() for language in table.values())


def language_of(file_name, task, table):
    """The language of TASK's source FILE_NAME (TASK.EXT), or None."""
    if not file_name.startswith(task + "."):
        return None
    ending = file_name[len(task):]
    return next((language for language in table if ending in language.extensions), None)


def job_lines(table):
    """The installed languages as the job reads them, (key, value) pairs of the job's tasks
    file: `language NAME`, then an `extension` pair per extension and a `compile` and a `run`
    pair per word of each command."""
    lines = []
    for language in table:
        if language.missing:
            continue
        lines.append(("language", language.name))
        lines += [("extension", ending) for ending in language.extensions]
        lines += [("compile", word) for word in language.compile]
        lines += [("run", word) for word in language.run]
    return lines
