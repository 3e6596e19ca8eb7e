"""One run of hourvane-judge: the contest checked, every contestant judged through GNU
parallel into a stage, what was judged completely put in place, the tables written, and every
test not judged named."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

from . import (command_line, contest_unchanged, names_fit, package_tasks, package_verify,
               parallel_run, results_folder, run_lock, work_folder)
from .contest import ContestError, read_contest
from .contestant_users import UserError, check as check_users, without_subordinate_ids
from .output_files import TablesNotWritten, write_tables
from .report_keys import KEYS
from .reports import read_report, read_work
from .work_folder import NAMES
from .wording import counted, part_of


def library_folder():
    """The folder of the job and its scripts: the one that holds this package (judge/ in the
    source tree, libexec/hourvane-judge once installed)."""
    return os.path.dirname(os.path.dirname(os.path.realpath(__file__)))


def program(variable, name):
    """$VARIABLE, else the program installed beside the command, else the one on PATH."""
    if os.environ.get(variable):
        # The jobs run in folders of their own: a relative path is this folder's.
        given = os.environ[variable]
        return os.path.abspath(given) if os.sep in given else given
    beside = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), name)
    if os.access(beside, os.X_OK):
        return beside
    found = shutil.which(name)
    if not found:
        sys.exit(f"hourvane-judge: no {name} on PATH (or name it in {variable})")
    return found


def shown(text):
    """TEXT with each control character (C0, DEL, C1) as \\xNN, as the reports show bytes: what
    a checker or a program wrote reaches the terminal shown, never obeyed."""
    return "".join(f"\\x{ord(c):02x}" if c < " " or "\x7f" <= c <= "\x9f" else c for c in text)


def say(text):
    print(f"hourvane-judge: {shown(text)}", file=sys.stderr)


# The signal that ended the run (the first one), which a Ctrl-C, a SIGTERM and a SIGHUP all do
# alike: the jobs end, what was judged completely is put in place, and the exit status is
# 128 and the signal's number.
ended_by = []


def on_stop_signal(number, _frame):
    if not ended_by:
        ended_by.append(number)
    raise KeyboardInterrupt


def signal_name(number):
    return signal.Signals(number).name


def box_holds_memory(runner):
    """Whether the runner here holds a memory limit for the box as a whole (a control group of
    its own), as one run of /bin/true under one tells in its report."""
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "probe.run")
        environment = {"PATH": "/usr/bin:/bin", "HOURVANE_MEMORY": "262144",
                       "HOURVANE_PROCESSES": "64", "HOURVANE_REPORT": report}
        try:
            subprocess.run([runner, "1", "/bin/true"], env=environment, cwd=folder,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30, check=False)
        except (OSError, subprocess.SubprocessError):
            return False
        said = read_report(report)
        return said is not None and said.get(KEYS.MEMORY_LIMIT) == "box"


def checked_contest(options):
    """The contest, its problems refused one line each, its programs' notes told."""
    try:
        contest = read_contest(options.contest)
    except ContestError as error:
        for line in str(error).splitlines():
            say(f"{options.contest}/{line}" if not line.startswith("cannot") else line)
        sys.exit(f"hourvane-judge: {options.contest} is not judged: the problems are above")
    return contest


def job_environment(options, contest, results, work_root=None):
    """The jobs' environment; on this machine, the folder of their helper found first."""
    environment = dict(os.environ)
    environment["HOURVANE"] = program("HOURVANE", "Hourvane")
    environment["SCORER"] = program("SCORER", "scorer")
    helper = helper_folder(environment["HOURVANE"])
    if helper:
        environment["HOURVANE_JUDGE_LIBEXEC"] = helper
    environment["HOURVANE_JUDGE_USERS"] = " ".join(options.user)
    if options.as_judge:
        environment["HOURVANE_JUDGE_AS_JUDGE"] = "1"
    else:
        environment.pop("HOURVANE_JUDGE_AS_JUDGE", None)
    # parallel's ssh: the judge's own command, tried again where a connection failed.
    environment["HOURVANE_JUDGE_SSH"] = os.environ.get("PARALLEL_SSH") or "ssh"
    environment["PARALLEL_SSH"] = os.path.join(library_folder(), "ssh_command.sh")
    # The jobs' commands are sh's: without this parallel runs them, here and on the other
    # machines, in the shell it takes for the judge's own (its parent's, else $SHELL), which is
    # no shell at all under cron or from a script, and csh or fish for some organisers.
    environment["PARALLEL_SHELL"] = "/bin/sh"
    # The box shows the programs the contest and the results as empty folders; each job adds
    # what else of the run it can reach.
    if work_root:
        # Each contestant's folder is put on the disk once, when judged: no flush per test.
        environment["SCORER_NO_SYNC"] = environment["HOURVANE_NO_SYNC"] = "1"
    else:
        environment.pop("SCORER_NO_SYNC", None)
        environment.pop("HOURVANE_NO_SYNC", None)
    environment["HOURVANE_JUDGE_HIDE"] = ":".join(
        folder for folder in (os.path.abspath(contest.folder), results, work_root)
        if folder and ":" not in folder)
    return environment


# The status of a job whose disk was full and that could not say so in its work folder.
DISK_FULL = "4"


def why_missing(stage, number, failed, work_root=None):
    """What is known of why job NUMBER left tests unjudged (its work folder on this machine in
    WORK_ROOT where the run has one, else in the stage)."""
    try:
        with open(work_folder.path(os.path.join(stage, "work", str(number)), NAMES.NOT_JUDGED),
                  encoding="utf-8", errors="replace") as reason:
            said = reason.read().strip()
        if said:
            # The job names the task and test where it stopped, unless only its helper knew.
            return said, said.startswith("task ")
    except FileNotFoundError:
        pass
    if number in failed:
        login, status = failed[number]
        if status == "255" and login != ":":
            return f"ssh to {login} failed", False
        if status == DISK_FULL:
            remote = results_folder.remote_of(stage)
            if login == ":":
                where, folder = "this machine", os.path.join(work_root or os.path.join(
                    stage, "work"), str(number))
            else:
                where, folder = login, remote[0] if remote else "its run's folder"
            return f"the disk of {where} is full, in {folder} (its job said so above)", False
        return f"its job ended with status {status} on {login}", False
    if not os.path.isdir(os.path.join(stage, "work", str(number))):
        free = results_folder.full_disk(stage)
        if free and not parallel_run.remote_stage(stage):
            return f"the disk of this machine is full, in {stage} ({free})", False
        return "its work folder did not come back", False
    return "", False


def came_back_empty(work, place, machine):
    """Why the test at PLACE is missing where its job said nothing: a report that came back
    empty from MACHINE (the job lays each out empty first), or nothing known."""
    task, test = place
    for kind, pattern in (("run", NAMES.RUN_REPORT), ("test", NAMES.TEST_REPORT)):
        path = work_folder.path(work, pattern, task, test)
        if os.path.isfile(path) and os.path.getsize(path) == 0:
            return f"its {kind} report came back empty from {machine}"
    return ""


def stopped_test(work, contest):
    """The (task, test) that a job's not-judged names ("task T, test N: ..."), else the last."""
    try:
        with open(work_folder.path(work, NAMES.NOT_JUDGED), encoding="utf-8", errors="replace") as said:
            words = said.read()
    except OSError:
        words = ""
    task_names = {task.name: task for task in contest.tasks}
    head, _, _ = words.partition(": ")
    task_part, _, test_part = head.partition(", test ")
    task = task_names.get(task_part.removeprefix("task "))
    if task and test_part.isdigit() and 1 <= int(test_part) <= task.tests:
        return task.name, int(test_part)
    last = contest.tasks[-1]
    return last.name, last.tests


@dataclass
class Run:
    """One run of the judge: what it judges, where, and what it has read so far."""
    options: object
    # The contest, its packages' validators built once judging starts.
    contest: object
    names: list
    results: str
    stage: str
    leftovers: object
    # "contestants/NAME/...: ..." of the programs judged as not submitted.
    notes: list = field(default_factory=list)
    # Each work folder's reports (name: read_work's answer), read once for the settling, the
    # completeness and the tables.
    read: dict = field(default_factory=dict)
    # On this machine, the folder of the work folders judged in memory (None: in the stage).
    work_root: str = None
    # The results folder's lock (a descriptor), held for the whole run.
    lock: int = None


class Settling:
    """Puts in place what was judged completely and names what was not, one contestant at a
    time: as each job on this machine ends, and then all the others. What was read of each
    work folder put in place goes into the run's read, so that its reports are read once."""

    def __init__(self, run, unchanged=None):
        self.contest, self.names, self.results, self.stage = run.contest, run.names, run.results, run.stage
        self.work_root, self.read, self.leftovers = run.work_root, run.read, run.leftovers
        # The contest as the run found it (contest_unchanged.Unchanged, or None: not checked):
        # a contestant whose judging a change touched is not put in place.
        self.unchanged = unchanged
        self.settled = set()
        self.incomplete = 0
        self.total = sum(task.tests for task in run.contest.tasks)
        # {number: the login} of the contestants judged again elsewhere.
        self.judged_again = {}

    def ended(self, number):
        """Contestant NUMBER's job ended by itself while the run goes on. What came back from
        another machine is put in place now only when it is whole; the rest waits for the run's
        end, where what came back wrong is judged again elsewhere."""
        if parallel_run.remote_stage(self.stage):
            work = os.path.join(self.stage, "work", str(number))
            if not os.path.isdir(work):
                return
            outcome, missing = read_work(work, self.names[number], self.contest.tasks,
                                         self.contest.on_scoreboard_lines)
            if missing or outcome.faults or os.path.exists(work_folder.path(work, NAMES.NOT_JUDGED)):
                return
        self.settle(number, None, False)

    def rest(self, interrupted):
        """Every contestant not settled yet; the number not judged completely in all."""
        failed = parallel_run.failed_jobs(self.stage)
        for number in range(len(self.names)):
            if number not in self.settled:
                self.settle(number, failed, interrupted)
        return self.incomplete

    def settle(self, number, failed, interrupted):
        self.settled.add(number)
        contest, name, stage, total = self.contest, self.names[number], self.stage, self.total
        if self.unchanged is not None and self.unchanged.changes_for(name):
            self.incomplete += 1
            kept = os.path.isdir(results_folder.work_folder(self.results, name))
            say(f"{name}, not judged: the contest changed during its judging (named above) "
                f"({part_of(total, total, 'test')} not judged"
                + ("; the earlier results stay)" if kept else ")"))
            return
        work = os.path.join(stage, "work", str(number))
        not_put = None
        if self.work_root:
            # The work folder judged in memory goes on the disk once, before it is read.
            judged = os.path.join(self.work_root, str(number))
            if os.path.isdir(judged):
                not_put = results_folder.put_durable(judged, work)
                shutil.rmtree(judged, ignore_errors=True)
        staged = os.path.isdir(work)
        faults = ()
        if staged:
            outcome, missing = read_work(work, name, contest.tasks,
                                         contest.on_scoreboard_lines)
            if os.path.exists(work_folder.path(work, NAMES.NOT_JUDGED)) and not missing:
                # Every report is there, yet the job says it could not finish: the test it
                # names (else the last) is not judged.
                outcome, missing = read_work(work, name, contest.tasks,
                                             contest.on_scoreboard_lines,
                                             [stopped_test(work, contest)])
            faults = outcome.faults
        else:
            missing = [(task.name, test) for task in contest.tasks
                       for test in range(1, task.tests + 1)]
        tests_missing = list(missing)
        complete = not missing
        if not complete:
            if failed is None:
                failed = parallel_run.failed_jobs(stage)
            reason, says_where = why_missing(stage, number, failed, self.work_root)
            if not_put:
                reason, says_where = not_put, False
            machines = dict(parallel_run.machines(stage), **self.judged_again)
            machine = machines.get(number, ":")
            machine = "this machine" if machine == ":" else machine
            if faults and not says_where:
                task, test, why = faults[0]
                reason = f"{why} (as it came back from {machine})"
                missing = [(task, test)] + [place for place in missing
                                            if place != (task, test)]
            elif staged and not reason and not interrupted:
                reason = came_back_empty(work, missing[0], machine)
        kept = results_folder.install(self.results, stage, number, name, complete,
                                      self.leftovers)
        if staged and not kept:
            self.read[name] = (outcome, tests_missing)
        if complete:
            return
        self.incomplete += 1
        if interrupted and (not reason or not staged):
            reason = "interrupted" if staged else "not judged: the run was ended first"
        task, test = missing[0]
        where = "" if says_where else f"task {task}, test {test}: "
        words = (f"{name}, {where}{reason or 'not judged'} "
                 f"({part_of(len(missing), total, 'test')} not judged")
        say(words + ("; the earlier results stay)" if kept else ")"))


def contest_completeness(run):
    """(tests missing, tests in all, {name: its tests missing} of the contestants in the tables
    that this run did not judge) over the contestants in the tables and those of this run:
    those it did not judge lack a test where the contest has gained one since they were
    judged. What it reads goes into run.read as well."""
    contest, names, results, read = run.contest, run.names, run.results, run.read
    present = set(os.listdir(os.path.join(results, "work")))
    missing, others = 0, {}
    everyone = present | set(names)
    for name in everyone:
        if name in present and name not in read:
            read[name] = read_work(results_folder.work_folder(results, name), name, contest.tasks,
                                   contest.on_scoreboard_lines)
        missing += (len(read[name][1]) if name in present
                    else sum(task.tests for task in contest.tasks))
        if name in present and name not in names and read[name][1]:
            others[name] = read[name][1]
    return missing, len(everyone) * sum(task.tests for task in contest.tasks), others


def judge_again_elsewhere(options, contest, names, stage, environment, lock, settling):
    """Judges again, on the machines that sent nothing back wrong, each contestant whose
    reports came back from a machine not whole (or with a TEMP that disagrees with them): its
    work folder replaced by the new one, and the login it came from noted for the settling.
    Whether a signal ended it."""
    wrong = {}
    for number, machine in parallel_run.machines(stage).items():
        work = os.path.join(stage, "work", str(number))
        if number >= len(names) or not os.path.isdir(work):
            continue
        outcome, _ = read_work(work, names[number], contest.tasks, contest.on_scoreboard_lines)
        if outcome.faults:
            wrong[number] = (machine, outcome.faults[0])
    bad = {machine for machine, _ in wrong.values()}
    logins = [login for login in parallel_run.login_names(options)
              if parallel_run.login_host(login) not in bad]
    if not wrong or not logins:
        return False
    for number, (machine, (task, test, why)) in sorted(wrong.items()):
        say(f"{names[number]}, task {task}, test {test}: {why} (as it came back from {machine}): "
            "judged again on " + ", ".join(logins))
    numbers = sorted(wrong)
    folder = os.path.join(stage, "again")
    os.mkdir(folder, 0o700)
    os.mkdir(os.path.join(folder, "work"), 0o700)
    options = argparse.Namespace(**dict(vars(options), sshlogin=logins, sshloginfile=[]))
    # A signal ends this run as it would have ended the first.
    for number in parallel_run.STOP_SIGNALS:
        signal.signal(number, on_stop_signal)
    ended = parallel_run.judge(options, contest, [names[number] for number in numbers],
                               library_folder(), folder, environment, None, None, lock)
    hosts = parallel_run.machines(folder)
    for index, number in enumerate(numbers):
        new = os.path.join(folder, "work", str(index))
        if os.path.isdir(new):
            old = os.path.join(stage, "work", str(number))
            shutil.rmtree(old, ignore_errors=True)
            os.rename(new, old)
            settling.judged_again[number] = hosts.get(index, logins[0])
    return ended.interrupted


# The job's helper, which judges a contestant's tests.
HELPER = "hourvane-judge-tests"


def helper_folders(runner):
    """Where the job looks for its helper on this machine, in order: HOURVANE_JUDGE_LIBEXEC,
    else beside the job; then libexec/hourvane-judge beside the runner's bin/, or for a runner
    in a build tree (BUILD/runner/Hourvane) BUILD/judge/libexec."""
    folders = [os.environ.get("HOURVANE_JUDGE_LIBEXEC") or library_folder()]
    path = shutil.which(runner) or runner
    for inside, folder in (("/bin/", "libexec/hourvane-judge"), ("/runner/", "judge/libexec")):
        if inside in path:
            folders.append(os.path.join(path[:path.rindex(inside)], folder))
            break
    return folders


def helper_folder(runner, helper=HELPER):
    """The first of helper_folders that holds the program HELPER; None when none does."""
    for folder in helper_folders(runner):
        if os.access(os.path.join(folder, helper), os.X_OK):
            return os.path.abspath(folder)
    return None


def judge_tools(runner):
    """The folder of the judge's own programs for the package checks: the first of
    helper_folders that holds hourvane-judge-package-test, else the one beside the job."""
    return helper_folder(runner, "hourvane-judge-package-test") or library_folder()


def check_programs(options):
    """Stops the judge in one line when $HOURVANE or $SCORER names no program this machine can
    run: otherwise every test of every contestant would fail on it. (Over --sshlogin they are
    the other machines' to find.)"""
    if parallel_run.remote(options):
        return
    for variable, name in (("HOURVANE", "Hourvane"), ("SCORER", "scorer")):
        named = program(variable, name)
        found = named if os.sep in named else shutil.which(named)
        if not found or not os.path.isfile(found) or not os.access(found, os.X_OK):
            if not found:
                what = "not found on PATH"
            elif not os.path.exists(found):
                what = "no such file"
            else:
                what = "not a program this judge can run"
            sys.exit(f"hourvane-judge: {variable} names {named}: {what}; nothing was judged")


def check_helper(options):
    """Stops the judge in one line when this machine's jobs would find no helper."""
    runner = program("HOURVANE", "Hourvane")
    if not parallel_run.remote(options) and helper_folder(runner) is None:
        sys.exit(f"hourvane-judge: no {HELPER} in " + ", ".join(helper_folders(runner))
                 + " (HOURVANE_JUDGE_LIBEXEC names its folder; a build has it in BUILD/judge/libexec)")


def main(arguments):
    """Judges the contest the command line names, or checks the packages after --verify; the
    exit status."""
    if arguments and arguments[0] == "--verify":
        runner = program("HOURVANE", "Hourvane")
        return package_verify.main(arguments[1:], judge_tools(runner), runner)
    for number in parallel_run.STOP_SIGNALS:
        signal.signal(number, on_stop_signal)
    try:
        return judge_contest(arguments)
    except KeyboardInterrupt:
        number = ended_by[0] if ended_by else signal.SIGINT
        say(f"ended by {signal_name(number)} before anything was judged; the tables are as "
            "they were")
        return 128 + number


def judge_contest(arguments):
    """Judges the contest the command line names; the exit status."""
    options = command_line.parse(arguments)
    temporary = os.environ.get("TMPDIR")
    if temporary and not (os.path.isdir(temporary) and os.access(temporary, os.W_OK | os.X_OK)):
        sys.exit(f"hourvane-judge: TMPDIR {temporary} is no folder to write in: GNU parallel and "
                 "the jobs keep their temporary files there (name one, or unset TMPDIR)")
    if options.as_judge and options.user:
        sys.exit("hourvane-judge: --as-judge and --user exclude each other")
    contest = checked_contest(options)
    # Each contestant once, however often it is named.
    names = tuple(dict.fromkeys(options.contestants)) if options.contestants else contest.contestants
    unknown = [name for name in names if name not in contest.contestants]
    if unknown:
        sys.exit(f"hourvane-judge: no such contestant in {options.contest}/contestants: "
                 + ", ".join(unknown))
    if options.user:
        try:
            check_users(options.user, options.jobs, os.path.abspath(options.contest))
        except UserError as error:
            sys.exit(f"hourvane-judge: {error}")
    if shutil.which("parallel") is None:
        sys.exit("hourvane-judge: GNU parallel is not installed")
    check_programs(options)
    check_helper(options)
    if os.geteuid() != 0 and not options.as_judge and not parallel_run.remote(options):
        lacking = without_subordinate_ids()
        if lacking:
            say(lacking)
        if not box_holds_memory(program("HOURVANE", "Hourvane")):
            say("no control group for the programs here: a task without a memory column runs "
                "without a memory limit (the runner could hold one only for each process on its "
                "own, which Java and Node.js exceed as they start)")
    notes = [note for note in contest.notes
             if note.split("/", 2)[1] in names]
    for language in contest.languages:
        sources = [note for note in notes if f": language {language.name}: " in note]
        if language.missing and sources:
            say(f"language {language.name}: {language.missing}: "
                f"{counted(len(sources), 'source')} judged as not submitted (named below)")
    for note in notes:
        say(f"{options.contest}/{note}")
    # An entry of contestants/ that is no folder may be a contestant's work in the wrong form:
    # named, and counted as not judged.
    for entry in () if options.contestants else contest.not_folders:
        say(f"{options.contest}/contestants/{entry!r}: not a folder: not judged")

    # The jobs here tell the box the folders to hide (the contest's answers and inputs, the
    # work folders) in a colon-separated list, and refuse one whose name holds a colon.
    for folder in () if parallel_run.remote(options) else (options.contest, options.work_folder):
        if folder and ":" in os.path.abspath(folder):
            sys.exit(f"hourvane-judge: {os.path.abspath(folder)}: its path holds a colon, and "
                     "the box cannot hide a folder so named from the programs: name one without")
    results = os.path.abspath(options.results)
    for option, folder in (("--results", results), ("--work-folder", options.work_folder)):
        part = folder and results_folder.handed_part(folder, options.contest)
        if part:
            sys.exit(f"hourvane-judge: {option} {os.path.abspath(folder)} lies in {part}: what "
                     "is there goes to the jobs, a contestant's folder to its programs: name a "
                     "folder outside contestants/, answers/ and inputs/")
    os.umask(0o077)
    try:
        results_folder.prepare(results, contest.folder)
    except results_folder.ResultsError as error:
        sys.exit(f"hourvane-judge: {error}")
    unfit = names_fit.problems(contest, results)
    if unfit:
        for line in unfit:
            say(f"{options.contest}/{line}")
        sys.exit(f"hourvane-judge: {options.contest} is not judged: the problems are above")
    try:
        lock = run_lock.take(results, options.wait, say)
    except run_lock.LockHeld as error:
        sys.exit(f"hourvane-judge: {error}")

    def clean_remote(folder, login_words):
        parallel_run.clean_up(login_words, folder, job_environment(options, contest, results))

    for gone in results_folder.remove_leftovers(results, clean_remote):
        say(f"removed what an earlier run that did not end left: {gone}")
    run = Run(options, contest, names, results, results_folder.new_stage(results),
              results_folder.Leftovers(), notes, lock=lock)
    try:
        return judge_into(run)
    finally:
        # The work folders replaced go while the tables are written, and the stage with them.
        run.leftovers.finish()
        results_folder.remove_stage(run.stage)


def judge_into(run):
    """Judges the contestants into the stage, puts what was judged completely in place, writes
    the tables and says how it went; the exit status."""
    options = run.options
    # Each package's validator, built once before anything is judged.
    try:
        run.contest = package_tasks.with_validators(run.contest, os.path.join(run.stage, "validators"))
    except package_tasks.BuildError as error:
        say(f"{options.contest}/{error}")
        say(f"{options.contest} is not judged: the problem is above")
        return 1
    run.work_root = None if parallel_run.remote(options) else \
        results_folder.new_work_root(options.work_folder)
    if run.work_root:
        results_folder.record_run_roots(run.stage, run.work_root)
    try:
        return judge_with(run)
    finally:
        if run.work_root:
            shutil.rmtree(run.work_root, ignore_errors=True)


def judge_with(run):
    options, contest, names, notes, results = run.options, run.contest, run.names, run.notes, run.results
    # The entries of contestants/ that are no folders count as not judged.
    not_folders = () if options.contestants else contest.not_folders
    environment = job_environment(options, contest, results, run.work_root)
    unchanged = contest_unchanged.Unchanged(contest.folder, names, results, say,
                                            options.contest)
    settling = Settling(run, unchanged)
    start = time.monotonic()
    sys.stdout.flush()
    ended = parallel_run.judge(options, contest, names, library_folder(), run.stage, environment,
                               run.work_root, settling.ended, run.lock)
    # What was judged is put in place whole: a second signal waits until it is (the run
    # ignores them from its end on).
    interrupted, status = ended.interrupted, ended.status
    if not interrupted and parallel_run.remote(options):
        interrupted = judge_again_elsewhere(options, contest, names, run.stage, environment,
                                            run.lock, settling)
    incomplete = settling.rest(interrupted)
    if not options.contestants and not incomplete:
        results_folder.remove_others(results, names)

    missing, total, others = contest_completeness(run)
    tests = sum(task.tests for task in contest.tasks)
    for name, lacking in sorted(others.items()):
        task, test = lacking[0]
        if name in contest.contestants:
            say(f"{name}, task {task}, test {test}: not in its results, judged before the "
                f"contest had it ({part_of(len(lacking), tests, 'test')} not judged; judge {name} again)")
        else:
            say(f"{name}: in the tables, no longer a contestant of {options.contest} "
                f"({part_of(len(lacking), tests, 'test')} not judged; a run of the whole contest "
                "removes it)")
    try:
        write_tables(contest, results, missing, total, run.read)
        tables = ("the tables are written, and say that they are incomplete" if missing
                  else "")
    except TablesNotWritten as error:
        say(f"{error}; the earlier tables stay as they were")
        tables = "the tables could not be written"
        missing = missing or -1
    if notes:
        say(f"{counted(len(notes), 'program')} judged as not submitted (named above)")
    if not_folders:
        say(f"{counted(len(not_folders), 'entry')} of contestants/ not judged: "
            + ("not a folder" if len(not_folders) == 1 else "not folders") + " (named above)")
    if status == 255 and not interrupted:
        say("GNU parallel failed (the reason is above)")
    if interrupted:
        number = ended_by[0] if ended_by else signal.SIGINT
        say(f"ended by {signal_name(number)}; "
            + (tables or "the tables hold the earlier results and what was judged completely"))
        return 128 + number
    if incomplete or missing or status == 255 or not_folders:
        say(f"{part_of(incomplete, len(names), 'contestant')} not judged completely (named above)"
            + (f", and {len(others)} judged before not judged on every test (named above)"
               if others else "")
            + (f"; {tables}" if tables else ""))
        return 1
    print(f"hourvane-judge: {counted(len(names), 'contestant')}, "
          f"{counted(len(contest.tasks), 'task')}, {counted(tests, 'test')} "
          f"each, judged in {time.monotonic() - start:.1f} s: "
          f"{os.path.join(results, 'standings.html')}")
    return 0
