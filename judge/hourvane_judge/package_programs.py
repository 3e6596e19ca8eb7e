"""The programs of a problem package, built once before anything is judged: its output
validator (C, C++, Python, or a folder with its own build or run script) and, for --verify,
its submissions. A build is a compiler's run with a time and memory limit of its own; one that
fails is one line with the compiler's first words."""

import os
import resource
import shutil
import subprocess
from dataclasses import dataclass

from .languages import BUILT_IN, parse

# How each language is built and run: the compile words ({sources}, {binary}) and the run
# words ({binary}, {main}: the one source, or the folder of a Python module).
LANGUAGES = {
    "c": (("gcc", "-O2", "-std=gnu17", "-o", "{binary}", "{sources}", "-lm"), ("{binary}",)),
    "cpp": (("g++", "-O2", "-std=gnu++20", "-o", "{binary}", "{sources}"), ("{binary}",)),
    "python": (None, ("/usr/bin/python3", "{main}")),
}
EXTENSIONS = {".c": "c", ".cc": "cpp", ".cpp": "cpp", ".cxx": "cpp", ".c++": "cpp",
              ".py": "python"}
HEADERS = (".h", ".hpp", ".hh")


class BuildError(Exception):
    """A program that could not be built; the text says why in one line."""


@dataclass(frozen=True)
class Built:
    # The words that run it.
    words: tuple
    language: str


def table_language(path):
    """The language of the contest judge's built-in table (languages.py, as installed here)
    that a single source file is written in, or None."""
    ending = os.path.splitext(path)[1].lower()
    table = (language.installed() for language in parse(BUILT_IN, "built-in", []))
    return next((language for language in table if ending in language.extensions), None)


def language_of(path):
    """The language of a program (a file, or a folder of sources); None when none fits."""
    if os.path.isdir(path):
        names = sorted(os.listdir(path))
        if "__main__.py" in names:
            return "python"
        found = {EXTENSIONS.get(os.path.splitext(name)[1].lower()) for name in names
                 if not name.endswith(HEADERS)}
        found.discard(None)
        if found <= {"c", "cpp"} and found:
            return "cpp" if "cpp" in found else "c"
        if found == {"python"} and sum(name.endswith(".py") for name in names) == 1:
            return "python"
        return None
    return EXTENSIONS.get(os.path.splitext(path)[1].lower()) or (
        "table" if table_language(path) else None)


def limited(seconds, memory_mib):
    """A start-up hook that holds a build to SECONDS of CPU and MEMORY_MIB of address space
    (None: no limit on it)."""
    def hold():
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 1))
        if memory_mib is not None:
            memory = memory_mib * 1024 * 1024
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    return hold


def first_words(text, limit=200, shown=None):
    """The line of a compiler's TEXT that says what is wrong (its first that names an error,
    else its first), its copy's paths named as the package names them: SHOWN (copy folder,
    the package's folder)."""
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    line = next((line for line in lines if "error" in line.lower()), lines[0] if lines else "")
    if shown:
        copy, original = shown
        line = line.replace(os.path.join(copy, ""), os.path.join(original, ""))
    return line[:limit] + ("..." if len(line) > limit else "")


def run_build(words, folder, seconds, memory_mib, what, shown=None):
    try:
        done = subprocess.run(words, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, errors="replace", timeout=seconds * 2,
                              preexec_fn=limited(seconds, memory_mib))
    except FileNotFoundError:
        raise BuildError(f"{what}: does not build: {words[0]} is not installed") from None
    except subprocess.TimeoutExpired:
        raise BuildError(f"{what}: does not build: the build ran past {seconds * 2} s") from None
    if done.returncode != 0:
        said = (first_words(done.stderr, shown=shown) or first_words(done.stdout, shown=shown)
                or f"status {done.returncode}")
        raise BuildError(f"{what}: does not build: {said}")


def build(path, into, what, seconds=60, memory_mib=2048, relative=False):
    """Builds the program at PATH (a file or a folder) into the new folder INTO; its Built.
    WHAT names it in the words of a BuildError. RELATIVE: the run words name the program from
    INTO (the run folder of a submission), else by its whole path."""
    os.makedirs(into)
    copy = os.path.join(into, "source")
    if os.path.isdir(path):
        shutil.copytree(path, copy, symlinks=False)
    else:
        os.mkdir(copy)
        shutil.copy(path, os.path.join(copy, os.path.basename(path)))
    names = sorted(os.listdir(copy))
    # The compiler's words name the package's files, not the copy built.
    shown = (copy, path if os.path.isdir(path) else os.path.dirname(path))
    if "build" in names or "run" in names:
        if "build" in names:
            os.chmod(os.path.join(copy, "build"), 0o755)
            run_build(["./build"], copy, seconds, memory_mib, what, shown)
        run = os.path.join(copy, "run")
        if not os.path.isfile(run):
            raise BuildError(f"{what}: does not build: no run script after its build")
        os.chmod(run, 0o755)
        return Built(("./source/run",) if relative else (run,), "build")
    language = language_of(copy)
    if language is None and len(names) == 1 and table_language(names[0]):
        return build_by_table(os.path.join(copy, names[0]), into, what, seconds, memory_mib,
                              relative, shown)
    if language is None:
        raise BuildError(f"{what}: no language for its files ({', '.join(names)})")
    compile_words, run_words = LANGUAGES[language]
    sources = [os.path.join(copy, name) for name in names
               if EXTENSIONS.get(os.path.splitext(name)[1].lower()) == language]
    binary = os.path.join(into, "program")
    main = copy if "__main__.py" in names else (sources[0] if sources else copy)
    if compile_words is not None:
        words = []
        for word in compile_words:
            words += sources if word == "{sources}" else [word.format(binary=binary)]
        run_build(words, copy, seconds, memory_mib, what, shown)
    if relative:
        binary, main = "./program", os.path.relpath(main, into)
    return Built(tuple(word.format(binary=binary, main=main) for word in run_words), language)


def build_by_table(source, into, what, seconds, memory_mib, relative, shown=None):
    """A single source built and run by the languages table: Java, JavaScript, Rust, Pascal."""
    language = table_language(source)
    if language.missing:
        raise BuildError(f"{what}: does not build: {language.missing}")
    stem = os.path.splitext(os.path.basename(source))[0]
    binary = os.path.join(into, "program")

    def words_of(command, relative_words):
        places = {"{source}": os.path.relpath(source, into) if relative_words else source,
                  "{binary}": "./program" if relative_words else binary,
                  "{folder}": "." if relative_words else into, "{name}": stem, "{class}": stem}
        words = []
        for word in command:
            for place, value in places.items():
                word = word.replace(place, value)
            words.append(word)
        return words

    if language.compile:
        # A virtual machine's compiler reserves more address space than it uses: its CPU time
        # alone is held.
        run_build(words_of(language.compile, False), into, seconds, None, what, shown)
    return Built(tuple(words_of(language.run, relative)), language.name)
