#!/usr/bin/env python3
"""Runs tables of cases against the built programs: the DOS build under DOSBox, or the Linux build.

  dos_cases.py dosbox --programs DIR --tests DIR --dosbox tools/dosbox_run.sh TABLE...
  dos_cases.py linux --scorer PATH --runner PATH TABLE...

A table is a Python file whose CASES list holds Case records (cases.py). Under DOSBox the cases
are spread over two DOSBox starts that run side by side; each start runs many cases from one
batch file, every case in a folder of its own, each program run through RUNREC.EXE, which records
its exit code, the vector table around the run and the countdown cells. The results are read
back from the folders once DOSBox has ended. On Linux each case runs in a temporary directory.
Cases marked dos_only (DOS behaviour, or the DOS child programs) run only under DOSBox, cases
marked linux_only only on Linux.
"""
import argparse
import concurrent.futures
import os
import re
import runpy
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

PROGRAM_FILES = {"scorer": "SCORER.EXE", "runner": "HOURVANE.EXE"}
STOP_LINE = re.compile(rb"Runtime error (\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\.\r\n")
DOSBOX_STARTS = 2


class Result:
    def __init__(self, folder, exit_code, output):
        self.folder = folder
        self.exit_code = exit_code
        self.output = output

    def path(self, name):
        """The file name in the case's folder, found regardless of case (DOS names are upper-case)."""
        folder = self.folder
        parts = name.replace("\\", "/").split("/")
        for part in parts:
            if not os.path.isdir(folder):
                return None
            match = [entry for entry in os.listdir(folder) if entry.lower() == part.lower()]
            if not match:
                return None
            folder = os.path.join(folder, match[0])
        return folder

    def read(self, name):
        path = self.path(name)
        if path is None or not os.path.isfile(path):
            return None
        with open(path, "rb") as file:
            return file.read()


def matches(expected, actual):
    if isinstance(expected, re.Pattern):
        return actual is not None and expected.fullmatch(actual) is not None
    return expected == actual


def function_ranges(map_file):
    """The code of each function of a DOS image, from the linker's map: name -> (start, end)."""
    with open(map_file) as text:
        content = text.read()
    ranges = {}
    for name, start, size in re.findall(r"^ \.text\.(\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", content, re.M):
        ranges[name] = (int(start, 16), int(start, 16) + int(size, 16))
    return ranges


def check(case, result, backend, map_files):
    problems = []
    if result.exit_code != case.exit:
        problems.append(f"exit code {result.exit_code}, expected {case.exit}")
    if not matches(case.output, result.output):
        problems.append(f"output {result.output!r}, expected {case.output!r}")
    for name, expected in case.expect.items():
        actual = result.read(name)
        if not matches(expected, actual):
            problems.append(f"{name}: {actual!r}, expected {expected!r}")
    for name in case.absent:
        if result.path(name) is not None:
            problems.append(f"{name} exists")
    if case.stop_in is not None:
        stop = STOP_LINE.search(result.output)
        if stop is None:
            problems.append("no stop line")
        elif backend == "dosbox":
            # The location is the image's real one: segment 0 of the one segment, and an offset
            # inside the function that made the failing check.
            offset = int(stop.group(3), 16)
            inside = [name for name, (start, end) in function_ranges(map_files[case.program]).items()
                      if start <= offset < end]
            if stop.group(2) != b"0000" or not any(re.search(case.stop_in, name) for name in inside):
                problems.append(f"stop at {stop.group(2).decode()}:{stop.group(3).decode()} lies in "
                                f"{inside or 'no function'}, expected {case.stop_in}")
    if backend == "dosbox":
        for extra in case.dos_checks:
            problem = extra(result)
            if problem:
                problems.append(problem)
    return problems


# --- Linux -----------------------------------------------------------------------------------

def write_files(folder, files, upper):
    for name, data in files.items():
        name = name.replace("\\", "/")
        if upper:
            name = name.upper()
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(data)


def run_linux(cases, args):
    programs = {"scorer": os.path.abspath(args.scorer), "runner": os.path.abspath(args.runner)}
    results = []
    for case in cases:
        folder = tempfile.mkdtemp(prefix="dos_case_")
        write_files(folder, case.files, upper=False)
        with open(os.path.join(folder, ".output"), "wb") as output:
            completed = subprocess.run([programs[case.program], *case.args], cwd=folder, env=dict(case.env),
                                       stdin=subprocess.DEVNULL, stdout=output, timeout=60)
        with open(os.path.join(folder, ".output"), "rb") as output:
            text = output.read()
        os.remove(os.path.join(folder, ".output"))
        results.append(Result(folder, completed.returncode, text))
    return results


# --- DOSBox ----------------------------------------------------------------------------------

def batch_for(cases, first_index, environment_names):
    lines = ["@echo off"]
    for index, case in enumerate(cases, first_index):
        folder = f"C{index:03d}"
        lines.append(f"cd \\{folder}")
        for name in sorted(environment_names):
            lines.append(f"set {name}=")
        for name, value in case.env.items():
            lines.append(f"set {name}={value}")
        if case.commands:
            lines.extend(case.commands)
        else:
            program = PROGRAM_FILES[case.program]
            arguments = " ".join(case.args)
            lines.append(f"\\RUNREC.EXE \\{program} {arguments} > OUTPUT.TXT")
        lines.append("cd \\")
    return "\r\n".join(lines) + "\r\n"


def run_dosbox_start(cases, first_index, args, environment_names, root):
    for name in os.listdir(args.programs):
        if name.endswith(".EXE"):
            shutil.copy(os.path.join(args.programs, name), root)
    for name in os.listdir(args.tests):
        if name.endswith(".EXE"):
            shutil.copy(os.path.join(args.tests, name), root)
    for index, case in enumerate(cases, first_index):
        folder = os.path.join(root, f"C{index:03d}")
        os.makedirs(folder)
        write_files(folder, case.files, upper=True)
    with open(os.path.join(root, "CASES.BAT"), "w", newline="") as batch:
        batch.write(batch_for(cases, first_index, environment_names))
    seconds = 30 + sum(case.seconds for case in cases) * 3
    completed = subprocess.run(["bash", args.dosbox, root, "CASES.BAT", str(seconds)])
    # A batch that stalled is killed: the cases it reached are judged all the same, and those
    # it did not reach fail for want of their files.
    if completed.returncode not in (0, 124):
        raise subprocess.CalledProcessError(completed.returncode, "dosbox_run.sh")
    results = []
    for index, case in enumerate(cases, first_index):
        folder = os.path.join(root, f"C{index:03d}")
        result = Result(folder, None, b"")
        output = result.read("OUTPUT.TXT")
        result.output = output if output is not None else b""
        recorded = result.read("EXIT.TXT") or b""
        code = re.fullmatch(rb"exit (\d+)\r\n", recorded)
        result.exit_code = int(code.group(1)) if code else recorded.decode(errors="replace").strip() or None
        results.append(result)
    return results


def spread(cases):
    """Two groups of about equal running time; a case marked last stays at the end of its group."""
    groups = [[] for _ in range(DOSBOX_STARTS)]
    totals = [0.0] * DOSBOX_STARTS
    for case in sorted(cases, key=lambda c: -c.seconds):
        at = totals.index(min(totals))
        groups[at].append(case)
        totals[at] += case.seconds + 0.05
    for group in groups:
        group.sort(key=lambda c: (c.last, cases.index(c)))
    return [group for group in groups if group]


def run_dosbox(cases, args):
    environment_names = {name.upper() for case in cases for name in case.env}
    groups = spread(cases)
    roots = [tempfile.mkdtemp(prefix="dosbox_cases_") for _ in groups]
    firsts, first = [], 1
    for group in groups:
        firsts.append(first)
        first += len(group)
    with concurrent.futures.ThreadPoolExecutor(len(groups)) as pool:
        futures = [pool.submit(run_dosbox_start, group, at, args, environment_names, root)
                   for group, at, root in zip(groups, firsts, roots)]
        by_case = {}
        for group, future in zip(groups, futures):
            for case, result in zip(group, future.result()):
                by_case[id(case)] = result
    return [by_case[id(case)] for case in cases], roots


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("backend", choices=["dosbox", "linux"])
    parser.add_argument("--programs", help="the folder of SCORER.EXE and HOURVANE.EXE and their maps")
    parser.add_argument("--tests", help="the folder of RUNREC.EXE and the DOS child programs")
    parser.add_argument("--dosbox", help="tools/dosbox_run.sh")
    parser.add_argument("--scorer")
    parser.add_argument("--runner")
    parser.add_argument("--keep", action="store_true", help="keep the case folders")
    parser.add_argument("--only", help="run only the cases whose name matches this pattern")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()

    cases = []
    for table in args.tables:
        cases.extend(runpy.run_path(table)["CASES"])
    if args.backend == "linux":
        cases = [case for case in cases if not case.dos_only]
    else:
        cases = [case for case in cases if not case.linux_only]
    if args.only:
        cases = [case for case in cases if re.search(args.only, case.name)]
    started = time.monotonic()
    roots = []
    if args.backend == "dosbox":
        results, roots = run_dosbox(cases, args)
        map_files = {key: os.path.join(args.programs, name.replace(".EXE", ".MAP"))
                     for key, name in PROGRAM_FILES.items()}
    else:
        results = run_linux(cases, args)
        map_files = {}
    failed = 0
    for case, result in zip(cases, results):
        problems = check(case, result, args.backend, map_files)
        if problems:
            failed += 1
            print(f"FAIL {case.name} ({result.folder})")
            for problem in problems:
                print(f"    {problem}")
        for note in case.notes:
            print(f"note {case.name}: {note(result)}")
    print(f"{len(cases) - failed} of {len(cases)} cases passed on {args.backend} "
          f"in {time.monotonic() - started:.1f} s")
    if not args.keep and not failed:
        for root in roots:
            shutil.rmtree(root, ignore_errors=True)
        for result in results:
            if args.backend == "linux":
                shutil.rmtree(result.folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
