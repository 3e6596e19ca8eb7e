"""The GNU parallel run that judges the contestants: one job per contestant, on this machine or
spread over the machines given by --sshlogin and --sshloginfile."""

import os
import shlex
import socket
import subprocess
import time

from .checkers import job_word

JOB_SCRIPT = "judge_contestant.sh"
# The functions the job sources: keeping outputs, calling checkers.
OUTPUTS_SCRIPT = "judge_outputs.sh"


def task_arguments(contest):
    words = []
    for task in contest.tasks:
        words += [task.name, task.seconds, task.mark, str(task.tests), job_word(task.checker)]
    return words


def remote(options):
    return bool(options.sshlogin or options.sshloginfile)


def command(options, contest, names, job_folder, results):
    """The parallel command line, to be run in the results folder."""
    tasks = " ".join(shlex.quote(word) for word in task_arguments(contest))
    line = ["parallel", "--will-cite", "--jobs", str(options.jobs), "--halt", "never"]
    if os.isatty(2):
        line.append("--bar")
    here = (f"sh {shlex.quote(os.path.join(job_folder, JOB_SCRIPT))} "
            f"{shlex.quote(os.path.abspath(contest.folder))} "
            f"{shlex.quote(os.path.join(results, 'work'))} {{}} {{%}} {tasks}")
    if not remote(options):
        return line + [here, ":::"] + list(names)
    # A machine gets the answers, the inputs and the job once, the contestant's folder with
    # each job, and sends the work folder back; all of it in a folder of this run's own.
    folder = os.path.abspath(contest.folder)
    for login in options.sshlogin:
        line += ["--sshlogin", login]
    for login_file in options.sshloginfile:
        line += ["--sshloginfile", login_file]
    for name in ("answers", "inputs"):
        if os.path.isdir(os.path.join(folder, name)):
            line += ["--basefile", f"{folder}/./{name}"]
    for task in contest.tasks:
        if job_word(task.checker).startswith("program:"):
            line += ["--basefile", f"{folder}/./{task.checker}"]
    line += ["--basefile", f"{job_folder}/./{JOB_SCRIPT}", "--basefile", f"{job_folder}/./{OUTPUTS_SCRIPT}",
             "--transferfile", f"{folder}/./contestants/{{}}",
             "--return", "work/{}", "--cleanup", "--workdir", remote_folder()]
    for variable in ("HOURVANE", "SCORER"):
        if variable in os.environ:
            line += ["--env", variable]
    if options.user:
        line += ["--env", "HOURVANE_JUDGE_USERS"]
    # This machine among them (the login ":") gets nothing sent: its jobs judge in place.
    # With --user, what was sent is closed to the users there as the checks here require.
    close = "chmod -R go-rwx answers inputs contestants 2>/dev/null; " if options.user else ""
    job = (f"if [ -f {JOB_SCRIPT} ]; then {close}sh {JOB_SCRIPT} . work {{}} {{%}} {tasks}; "
           f"else {here}; fi")
    return line + [job, ":::"] + list(names)


def remote_folder():
    """A folder under the login folder that no other run uses."""
    return f".hourvane-judge/{socket.gethostname()}-{os.getpid()}-{time.time_ns()}"


def judge(options, contest, names, job_folder, results, environment):
    """Runs the jobs; parallel's status (the number of jobs that failed, 101 for more than
    100, 255 when it failed itself), or "interrupted" after a Ctrl-C."""
    line = command(options, contest, names, job_folder, results)
    # The jobs here need not ask which cores they may run on.
    environment = dict(environment,
                       HOURVANE_JUDGE_CORES=" ".join(map(str, sorted(os.sched_getaffinity(0)))))
    # Each job says in one line that its contestant is judged: on a terminal the bar says it.
    process = subprocess.Popen(line, cwd=results, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL if os.isatty(2) else None)
    interrupted = False
    while True:
        try:
            status = process.wait()
            break
        except KeyboardInterrupt:
            # parallel has the same Ctrl-C: it ends its jobs, and the runs with them.
            interrupted = True
    if remote(options):
        clean_up(options, line[line.index("--workdir") + 1], environment)
    return "interrupted" if interrupted else status


def clean_up(options, folder, environment):
    """Removes this run's folder from every machine: parallel's own clean-up leaves folders."""
    line = ["parallel", "--will-cite", "--nonall"]
    for login in options.sshlogin:
        line += ["--sshlogin", login]
    for login_file in options.sshloginfile:
        line += ["--sshloginfile", login_file]
    line += [f"rm -rf {shlex.quote(folder)}; rmdir {shlex.quote(os.path.dirname(folder))} "
             "2>/dev/null; true"]
    subprocess.run(line, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
