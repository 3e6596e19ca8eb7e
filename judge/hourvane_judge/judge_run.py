"""One run of hourvane-judge: the contest checked, every contestant judged through GNU
parallel into a stage, what was judged completely put in place, the tables written, and every
test not judged named."""

import os
import shutil
import signal
import sys
import time
from dataclasses import dataclass, field

from . import command_line, package_tasks, package_verify, parallel_run, results_folder
from .contest import ContestError, read_contest
from .contestant_users import UserError, check as check_users
from .output_files import TablesNotWritten, write_tables
from .reports import read_work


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


def say(text):
    print(f"hourvane-judge: {text}", file=sys.stderr)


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


def why_missing(stage, number, failed):
    """What is known of why job NUMBER left tests unjudged."""
    try:
        with open(os.path.join(stage, "work", str(number), "not-judged"),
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
        return f"its job ended with status {status} on {login}", False
    if not os.path.isdir(os.path.join(stage, "work", str(number))):
        return "its work folder did not come back", False
    return "", False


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


class Settling:
    """Puts in place what was judged completely and names what was not, one contestant at a
    time: as each job on this machine ends, and then all the others. What was read of each
    work folder put in place goes into the run's read, so that its reports are read once."""

    def __init__(self, run):
        self.contest, self.names, self.results, self.stage = run.contest, run.names, run.results, run.stage
        self.work_root, self.read, self.leftovers = run.work_root, run.read, run.leftovers
        self.settled = set()
        self.incomplete = 0

    def ended(self, number):
        """Contestant NUMBER's job ended by itself while the run goes on."""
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
        contest, name, stage = self.contest, self.names[number], self.stage
        work = os.path.join(stage, "work", str(number))
        if self.work_root:
            # The work folder judged in memory goes on the disk once, before it is read.
            judged = os.path.join(self.work_root, str(number))
            if os.path.isdir(judged):
                results_folder.make_durable(judged, work)
                shutil.rmtree(judged, ignore_errors=True)
        staged = os.path.isdir(work)
        if staged:
            outcome, missing = read_work(work, name, contest.tasks,
                                         contest.on_scoreboard_lines)
        else:
            missing = [(task.name, test) for task in contest.tasks
                       for test in range(1, task.tests + 1)]
        tests_missing = list(missing)
        if os.path.exists(os.path.join(work, "not-judged")) and not missing:
            missing = [("?", "?")]
        complete = not missing
        if not complete:
            if failed is None:
                failed = parallel_run.failed_jobs(stage)
            reason, says_where = why_missing(stage, number, failed)
        kept = results_folder.install(self.results, stage, number, name, complete,
                                      self.leftovers)
        if staged and not kept:
            self.read[name] = (outcome, tests_missing)
        if complete:
            return
        self.incomplete += 1
        if interrupted and not reason:
            reason = "interrupted"
        task, test = missing[0]
        where = "" if says_where else f"task {task}, test {test}: "
        total = sum(task.tests for task in contest.tasks)
        words = f"{name}, {where}{reason or 'not judged'} ({len(missing)} of {total} tests not judged"
        say(words + ("; the earlier results stay)" if kept else ")"))


def contest_completeness(run):
    """(tests missing, tests in all) over the contestants in the tables and those of this
    run. What it reads goes into run.read as well."""
    contest, names, results, read = run.contest, run.names, run.results, run.read
    present = set(os.listdir(os.path.join(results, "work")))
    missing = 0
    everyone = present | set(names)
    for name in everyone:
        if name in present and name not in read:
            read[name] = read_work(results_folder.work_folder(results, name), name, contest.tasks,
                                   contest.on_scoreboard_lines)
        missing += (len(read[name][1]) if name in present
                    else sum(task.tests for task in contest.tasks))
    return missing, len(everyone) * sum(task.tests for task in contest.tasks)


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
    options = command_line.parse(arguments)
    if options.as_judge and options.user:
        sys.exit("hourvane-judge: --as-judge and --user exclude each other")
    contest = checked_contest(options)
    names = options.contestants or contest.contestants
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
    if parallel_run.remote(options) and any(task.package for task in contest.tasks):
        sys.exit("hourvane-judge: the tasks of problem packages are judged on this machine only, "
                 "not over --sshlogin")
    check_helper(options)
    notes = [note for note in contest.notes
             if note.split("/", 2)[1] in names]
    for language in contest.languages:
        sources = [note for note in notes if f": language {language.name}: " in note]
        if language.missing and sources:
            say(f"language {language.name}: {language.missing}: {len(sources)} sources "
                "judged as not submitted (named below)")
    for note in notes:
        say(f"{options.contest}/{note}")
    # An entry of contestants/ that is no folder may be a contestant's work in the wrong form:
    # named, and counted as not judged.
    for entry in () if options.contestants else contest.not_folders:
        say(f"{options.contest}/contestants/{entry!r}: not a folder: not judged")

    results = os.path.abspath(options.results)
    os.umask(0o077)
    try:
        results_folder.prepare(results)
    except results_folder.ResultsError as error:
        sys.exit(f"hourvane-judge: {error}")
    run = Run(options, contest, names, results, results_folder.new_stage(results),
              results_folder.Leftovers(), notes)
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
        run.contest = package_tasks.with_validators(run.contest, os.path.join(run.stage, "validators"),
                                                    judge_tools(program("HOURVANE", "Hourvane")))
    except package_tasks.BuildError as error:
        say(f"{options.contest}/{error}")
        say(f"{options.contest} is not judged: the problem is above")
        return 1
    run.work_root = None if parallel_run.remote(options) else \
        results_folder.new_work_root(options.work_folder)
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
    settling = Settling(run)
    start = time.monotonic()
    sys.stdout.flush()
    ended = parallel_run.judge(options, contest, names, library_folder(), run.stage, environment,
                               run.work_root, settling.ended)
    # What was judged is put in place whole: a second Ctrl-C waits until it is.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    interrupted, status = ended.interrupted, ended.status
    incomplete = settling.rest(interrupted)
    if not options.contestants and not incomplete:
        results_folder.remove_others(results, names)

    missing, total = contest_completeness(run)
    try:
        write_tables(contest, results, missing, total, run.read)
        tables = ("the tables are written, and say that they are incomplete" if missing
                  else "")
    except TablesNotWritten as error:
        say(f"{error}; the earlier tables stay as they were")
        tables = "the tables could not be written"
        missing = missing or -1
    if notes:
        say(f"{len(notes)} programs judged as not submitted (named above)")
    if not_folders:
        say(f"{len(not_folders)} entries of contestants/ not judged: not folders (named above)")
    if status == 255 and not interrupted:
        say("GNU parallel failed (the reason is above)")
    if interrupted:
        say("interrupted; " + (tables or "the tables hold the earlier results and what was "
                                          "judged completely"))
        return 130
    if incomplete or missing or status == 255 or not_folders:
        say(f"{incomplete} of {len(names)} contestants not judged completely (named above)"
            + (f"; {tables}" if tables else ""))
        return 1
    tests = sum(task.tests for task in contest.tasks)
    print(f"hourvane-judge: {len(names)} contestants, {len(contest.tasks)} tasks, {tests} tests "
          f"each, judged in {time.monotonic() - start:.1f} s: "
          f"{os.path.join(results, 'standings.html')}")
    return 0
