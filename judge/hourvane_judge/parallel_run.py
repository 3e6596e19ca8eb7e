"""The GNU parallel run that judges the contestants: on this machine, one worker per job slot,
each judging contestant after contestant (judge_worker.sh); spread over the machines given by
--sshlogin and --sshloginfile, one job per contestant, which travels with its folder.

Each contestant has a number, which names its work folder and, over ssh, the copy of its
folder that travels: no name a contest allows is ever part of a path that rsync
or a remote shell reads twice. The contestant's name reaches the job as one argument, for its
words only."""

import csv
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

from . import job_tasks, results_folder, work_folder
from .checkers import job_word
from .work_folder import NAMES
from .wording import part_of

JOB_SCRIPT = "judge_contestant.sh"
# The stage's folder of what is sent to the other machines as it is there.
REMOTE_FOLDER = "sent"
WORKER_SCRIPT = "judge_worker.sh"
# The signals that end a run as a Ctrl-C does.
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
# Over ssh, a job whose ssh failed is tried again, on another login where there is one.
RETRIES = 3


def remote(options):
    return bool(options.sshlogin or options.sshloginfile)


def login_names(options):
    """Every login that --sshlogin and --sshloginfile name, one each (a comma-separated
    --sshlogin is several)."""
    found = []
    for login in options.sshlogin:
        found += [word.strip() for word in login.split(",") if word.strip()]
    for login_file in options.sshloginfile:
        try:
            with open(login_file, encoding="utf-8", errors="replace") as lines:
                found += [line.strip() for line in lines
                          if line.strip() and not line.lstrip().startswith("#")]
        except OSError:
            continue
    return list(dict.fromkeys(found))


def login_host(login):
    """The login as the job log names it: without the N/ that sets its job slots."""
    head, slash, rest = login.partition("/")
    return rest if slash and head.isdigit() else login


def logins(options):
    words = []
    for login in options.sshlogin:
        words += ["--sshlogin", login]
    for login_file in options.sshloginfile:
        words += ["--sshloginfile", login_file]
    return words


def command(options, contest, names, job_folder, stage, remote_folder, environment):
    """The parallel command line, to be run in the stage folder: {1} the job's number, {2} the
    contestant's name. The jobs read the tasks from the stage's job tasks file."""
    tasks = shlex.quote(os.path.join(stage, job_tasks.FILE_NAME))
    folder = os.path.abspath(contest.folder)
    line = ["parallel", "--will-cite", "--jobs", str(options.jobs), "--halt", "never",
            "--joblog", os.path.join(stage, "jobs.log")]
    if not remote(options):
        # Each worker's lines as its jobs say them, not all at its end.
        workers = [str(number) for number in range(1, max(1, min(options.jobs, len(names))) + 1)]
        worker = (f"sh {shlex.quote(os.path.join(job_folder, WORKER_SCRIPT))} {shlex.quote(folder)} "
                  f"{shlex.quote(stage)} {{1}} {{%}} {tasks}")
        return line + ["--ungroup", worker, ":::"] + workers
    if os.isatty(2):
        line.append("--bar")
    here = (f"sh {shlex.quote(os.path.join(job_folder, JOB_SCRIPT))} {shlex.quote(folder)} "
            f"{shlex.quote(folder)}/contestants/{{2}} {shlex.quote(stage)}/work/{{1}} {{2}} "
            f"{{%}} {tasks}")
    numbers = [str(number) for number in range(len(names))]
    inputs = [":::"] + numbers + [":::+"] + list(names)
    # A machine gets the answers, the inputs, the job and its work folder's names once, the
    # contestant's folder with each job, and sends the work folder back; all of it in a folder
    # of this run's own. The connections to one machine share one ssh session, so that an sshd
    # that takes only a few new ones at a time still serves every job.
    line += logins(options) + ["--controlmaster", "--retries", str(RETRIES)]
    for name in ("answers", "inputs"):
        if os.path.isdir(os.path.join(folder, name)):
            line += ["--basefile", f"{folder}/./{name}"]
    for task in contest.tasks:
        if job_word(task.checker).startswith("program:"):
            line += ["--basefile", f"{folder}/./{task.checker}"]
        if task.package:
            # A package's tests, which its job names from the contest folder it is sent to.
            line += ["--basefile", f"{folder}/./{os.path.relpath(task.package, folder)}/data"]
    if contest.validators and os.path.isdir(contest.validators):
        # The validators built here, named from the contest folder there.
        line += ["--basefile", f"{os.path.dirname(contest.validators)}/./"
                               f"{os.path.basename(contest.validators)}"]
    line += ["--basefile", f"{stage}/{REMOTE_FOLDER}/./{job_tasks.FILE_NAME}",
             "--basefile", f"{job_folder}/./{JOB_SCRIPT}",
             "--basefile", f"{job_folder}/./{work_folder.FILE_NAME}",
             "--transferfile", f"{stage}/./contestants/{{1}}",
             "--return", "work/{1}", "--cleanup", "--workdir", remote_folder]
    for variable in ("HOURVANE", "SCORER") + JOB_VARIABLES:
        if variable in environment:
            line += ["--env", variable]
    # This machine among them (the login ":") gets nothing sent: its jobs judge in place.
    # With --user, what was sent is closed to the users there as the checks here require.
    close = ("chmod -R go-rwx answers inputs problems validators contestants 2>/dev/null; "
             if options.user else "")
    job = (f"if [ -f {JOB_SCRIPT} ]; then {close}sh {JOB_SCRIPT} . contestants/{{1}} "
           f"work/{{1}} {{2}} {{%}} {job_tasks.FILE_NAME}; else {here}; fi")
    return line + [job] + inputs


# What the job reads from its environment, sent to the other machines.
JOB_VARIABLES = ("HOURVANE_JUDGE_USERS", "HOURVANE_JUDGE_AS_JUDGE", "HOURVANE_JUDGE_IDS",
                 "HOURVANE_JUDGE_HIDE",
                 "HOURVANE_JUDGE_LOCKS", "HOURVANE_JUDGE_RUNS", "HOURVANE_PROCESSES",
                 "HOURVANE_OUTPUT", "HOURVANE_JUDGE_KEPT_KIB")


def remote_folder():
    """A folder under the login folder (or under $HOURVANE_JUDGE_REMOTE) that no other run
    uses."""
    parent = os.environ.get("HOURVANE_JUDGE_REMOTE", ".hourvane-judge")
    return f"{parent}/{socket.gethostname()}-{os.getpid()}-{time.time_ns()}"


def stage_contestants(contest, names, stage):
    """The contestants' folders under their jobs' numbers, as they travel."""
    for number, name in enumerate(names):
        source = os.path.join(contest.folder, "contestants", name)
        shutil.copytree(source, os.path.join(stage, "contestants", str(number)), symlinks=True)


@dataclass(frozen=True)
class Ended:
    """How the parallel run ended: its status (255 when parallel failed itself), and whether a
    Ctrl-C ended it."""
    status: int
    interrupted: bool


def judge(options, contest, names, job_folder, stage, environment, work_root=None,
          ended=None, lock=None):
    """Runs the jobs into stage/work/NUMBER (on this machine into WORK_ROOT/NUMBER, where
    given); how the run Ended (a signal that raised KeyboardInterrupt here as a Ctrl-C). On
    this machine ENDED(number) is called, while the run goes on, for each contestant whose job
    has ended by itself. LOCK: the results folder's lock, which the run's watcher holds with
    the judge."""
    folder = remote_folder()
    job_tasks.write(contest, os.path.join(stage, job_tasks.FILE_NAME))
    if remote(options):
        # The other machines' tasks file, which names what travels as they find it.
        os.mkdir(os.path.join(stage, REMOTE_FOLDER), 0o700)
        job_tasks.write(contest, os.path.join(stage, REMOTE_FOLDER, job_tasks.FILE_NAME),
                        remote=True)
        results_folder.record_remote(stage, folder, logins(options))
        stage_contestants(contest, names, stage)
    else:
        queue_contestants(names, stage)
    line = command(options, contest, names, job_folder, stage, folder, environment)
    roots = run_roots(names, environment)
    results_folder.record_run_roots(stage, roots)
    # The jobs here need not ask which cores they may run on, and find their run folders made.
    environment = dict(environment,
                       HOURVANE_JUDGE_CORES=" ".join(map(str, sorted(os.sched_getaffinity(0)))),
                       HOURVANE_JUDGE_RUN_ROOTS=roots)
    if work_root and not remote(options):
        environment["HOURVANE_JUDGE_WORK_ROOT"] = work_root
    # parallel in a process group of its own, led by the watcher: what parallel leaves running
    # when it ends (the ssh sessions that --controlmaster shares, which hold the judge's output
    # open) ends with the group, and the whole group ends when this judge is killed outright.
    # Each job says in one line that its contestant is judged; on a terminal the count of the
    # contestants judged says it here, and parallel's bar over ssh.
    watched, watching = os.pipe()
    try:
        watcher = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__),
                                                                 "watch.py")],
                                   stdin=watched, stdout=subprocess.DEVNULL, process_group=0,
                                   pass_fds=() if lock is None else (lock,))
    finally:
        os.close(watched)
    group = watcher.pid
    process = None
    interrupted = False
    watching_claims = not remote(options) and (os.isatty(2) or ended is not None)
    tests_each = sum(task.tests for task in contest.tasks)
    progress = (Progress(stage, len(names), os.isatty(2), ended, tests_each,
                         work_root if work_root and not remote(options) else None)
                if watching_claims else None)
    # Over ssh, each job's work folder is back once the job log has its row.
    if remote(options) and ended is not None:
        progress = JobLogWatch(stage, ended)
    try:
        while True:
            try:
                if process is None:
                    process = subprocess.Popen(
                        line, cwd=stage, env=environment, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL if os.isatty(2) else None,
                        process_group=group)
                if progress is None:
                    status = process.wait()
                    break
                try:
                    status = process.wait(timeout=PROGRESS_SECONDS)
                    break
                except subprocess.TimeoutExpired:
                    progress.show()
            except KeyboardInterrupt:
                # parallel gets the Ctrl-C: it ends its jobs, and the runs with them.
                interrupted = True
                if process is None:
                    status = 0
                    break
                signal_group(group, signal.SIGINT)
    finally:
        # What was judged is put in place whole: a second signal waits until it is.
        for number in STOP_SIGNALS:
            signal.signal(number, signal.SIG_IGN)
        if progress is not None:
            if not interrupted:
                # The jobs that ended after the last look.
                progress.show()
            progress.end()
        # The watcher, and whatever parallel left, go; only then the run folders.
        signal_group(group, signal.SIGTERM)
        os.close(watching)
        watcher.wait()
        shutil.rmtree(roots, ignore_errors=True)
        if remote(options):
            clean_up(logins(options), folder, environment)
    return Ended(status, interrupted)


def queue_contestants(names, stage):
    """The contestants as this machine's workers take them: line N+1 of stage/contestants
    names the contestant numbered N, and stage/claims/N is made by the worker that takes it."""
    with open(os.path.join(stage, "contestants"), "w", encoding="utf-8") as queue:
        queue.writelines(name + "\n" for name in names)
    os.mkdir(os.path.join(stage, "claims"))


# How often the count of contestants judged is drawn on a terminal.
PROGRESS_SECONDS = 0.25


class Progress:
    """How far this machine's judging is, on the terminal's last line where DRAWN: the tests
    judged and left of all its contestants (TESTS_EACH a contestant), the contestants judged,
    and the time it has taken; each job that ended by itself handed to ENDED (where given)
    once."""

    def __init__(self, stage, count, drawn=True, ended=None, tests_each=0, work=None):
        # The jobs' work folders, NUMBER each.
        self.work = work or os.path.join(stage, "work")
        self.claims = os.path.join(stage, "claims")
        self.count = count
        self.draws = drawn
        self.on_ended = ended
        self.tests_each = tests_each
        self.started = time.monotonic()
        self.drawn = ""
        # The claims whose job has ended: read once each.
        self.ended = set()

    def tests_judged(self, number):
        """What the job of contestant NUMBER says it has judged (its work folder's progress)."""
        try:
            with open(work_folder.path(os.path.join(self.work, str(number)), NAMES.PROGRESS),
                      encoding="ascii", errors="replace") as progress:
                said = progress.read().split()
        except OSError:
            return 0
        return int(said[0]) if said and said[0].isdigit() else 0

    def text(self):
        claims = claim_words(self.claims, skip=self.ended)
        for number, claim in sorted(claims.items()):
            if len(claim) == 2 and claim[1].isdigit():
                self.ended.add(number)
                if self.on_ended is not None:
                    self.on_ended(number)
        elapsed = f"{time.monotonic() - self.started:.0f} s"
        if not self.tests_each:
            return (f"hourvane-judge: {part_of(len(self.ended), self.count, 'contestant')} "
                    f"judged, {elapsed}")
        running = [number for number in claims if number not in self.ended]
        done = len(self.ended) * self.tests_each + sum(
            min(self.tests_judged(number), self.tests_each) for number in running)
        total = self.count * self.tests_each
        return (f"hourvane-judge: {part_of(done, total, 'test')} judged, {total - done} left, "
                f"{part_of(len(self.ended), self.count, 'contestant')}, {elapsed}")

    def show(self):
        text = self.text()
        if not self.draws:
            return
        if text != self.drawn:
            # Blanks over what is left of the last line: every terminal shows them, a dumb
            # one or one without TERM too, where an erase sequence would show as "[K".
            blanks = " " * (len(self.drawn) - len(text))
            print(f"\r{text}{blanks}", end="", file=sys.stderr, flush=True)
            self.drawn = text

    def end(self):
        if self.drawn:
            print(f"\r{' ' * len(self.drawn)}\r", end="", file=sys.stderr, flush=True)


class JobLogWatch:
    """Over ssh: each job that the job log names as ended well, its work folder sent back,
    handed to ENDED once; the same calls as Progress, which draws nothing here (parallel's bar
    does)."""

    def __init__(self, stage, ended):
        self.stage = stage
        self.on_ended = ended
        self.ended = set()

    def show(self):
        for number in sorted(logged_successes(self.stage) - self.ended):
            self.ended.add(number)
            self.on_ended(number)

    def end(self):
        pass


def logged_successes(stage):
    """The job numbers whose last row in the job log ended with status 0."""
    return {number for number, row in last_rows(stage).items() if row[6] == "0" and row[7] == "0"}


def last_rows(stage):
    """{job number: its last row of the job log}."""
    rows = {}
    try:
        with open(os.path.join(stage, "jobs.log"), newline="", encoding="utf-8",
                  errors="replace") as log:
            for row in list(csv.reader(log, delimiter="\t"))[1:]:
                if len(row) >= 9 and row[0].isdigit():
                    rows[int(row[0]) - 1] = row
    except FileNotFoundError:
        pass
    return rows


def claim_words(claims, skip=()):
    """{contestant number: the words of its claim file} (the worker, then the job's status),
    but for the numbers in SKIP."""
    words = {}
    try:
        entries = os.listdir(claims)
    except FileNotFoundError:
        return words
    for entry in entries:
        if not entry.isdigit() or int(entry) in skip:
            continue
        try:
            with open(os.path.join(claims, entry), encoding="ascii", errors="replace") as claim:
                words[int(entry)] = claim.read().split()
        except FileNotFoundError:
            continue
    return words


def run_roots(names, environment):
    """A folder of this run's own with the run folder of every job here, each made before any
    job starts, so that a job's box can hide all the others: NUMBER/ per job, in
    $HOURVANE_JUDGE_RUNS (default /var/tmp), which every user may pass through."""
    roots = tempfile.mkdtemp(prefix=results_folder.RUN_ROOTS_PREFIX,
                             dir=environment.get("HOURVANE_JUDGE_RUNS") or "/var/tmp")
    os.chmod(roots, 0o711)
    for number in range(len(names)):
        os.mkdir(os.path.join(roots, str(number)), 0o700)
    return roots


def signal_group(group, number):
    try:
        os.killpg(group, number)
    except ProcessLookupError:
        pass


def failed_jobs(stage):
    """{contestant number: (login, exit value)} of the contestants whose job's last try failed:
    from the job log, and on this machine from the workers' claims."""
    logged = logged_failures(stage)
    claims = os.path.join(stage, "claims")
    if not os.path.isdir(claims):
        return logged
    # Here the job log's rows are the workers'.
    failed = {}
    for number, words in claim_words(claims).items():
        if len(words) == 2 and words[1] not in ("0", "stopped"):
            failed[number] = (":", words[1])
        elif len(words) == 1 and words[0].isdigit():
            # Its worker ended before its job did.
            failed[number] = logged.get(int(words[0]) - 1, (":", "unknown"))
    return failed


def logged_failures(stage):
    """{job number: (login, exit value)} of the jobs whose last try failed, from the job log."""
    failed = {}
    try:
        with open(os.path.join(stage, "jobs.log"), newline="", encoding="utf-8",
                  errors="replace") as log:
            rows = list(csv.reader(log, delimiter="\t"))
    except FileNotFoundError:
        return failed
    for row in rows[1:]:
        if len(row) < 9 or not row[0].isdigit():
            continue
        number = int(row[0]) - 1
        if row[6] == "0" and row[7] == "0":
            failed.pop(number, None)
        else:
            failed[number] = (row[1], row[6] if row[7] == "0" else f"signal {row[7]}")
    return failed


def remote_stage(stage):
    """Whether the stage's jobs ran over ssh (this machine's workers keep claims)."""
    return not os.path.isdir(os.path.join(stage, "claims"))


def machines(stage):
    """{job number: the login it last ran on} from the job log, over ssh; this machine's jobs
    (the workers') are absent, ":" by default."""
    found = {}
    if os.path.isdir(os.path.join(stage, "claims")):
        return found
    try:
        with open(os.path.join(stage, "jobs.log"), newline="", encoding="utf-8",
                  errors="replace") as log:
            rows = list(csv.reader(log, delimiter="\t"))
    except FileNotFoundError:
        return found
    for row in rows[1:]:
        if len(row) >= 9 and row[0].isdigit():
            found[int(row[0]) - 1] = row[1]
    return found


def clean_up(login_words, folder, environment):
    """Removes a run's folder from every machine that LOGIN_WORDS name (--sshlogin L and
    --sshloginfile F): parallel's own clean-up leaves folders."""
    line = ["parallel", "--will-cite", "--nonall"] + login_words
    line += [f"rm -rf {shlex.quote(folder)}; rmdir {shlex.quote(os.path.dirname(folder))} "
             "2>/dev/null; true"]
    # A machine that a loaded sshd kept out even after ssh's own tries gets one more go.
    for _ in range(2):
        done = subprocess.run(line, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode == 0:
            break
