"""The results folder: made by hourvane-judge and marked so, judged into a fresh stage folder,
and changed only where a contestant was judged completely. Nothing in it is deleted that
hourvane-judge did not write; a folder it did not make is refused.

  RESULTS/.hourvane-judge     the marker, which names the contest judged into it
  RESULTS/work/NAME/          each contestant's work folder: TEMP, Hourvane.Txt, reports/
  RESULTS/results.csv, standings.csv, standings.html
  RESULTS/.run-XXXX/          one run's stage, removed when the run ends; one that a killed run
                              left is removed by the next run, with the folders it names
  RESULTS/.hourvane-judge.lock   held by the judge that judges into RESULTS (run_lock)

The jobs on this machine judge into work folders on a tmpfs (or a folder named for it): each
contestant's folder is copied into the stage and put on the disk once, when its job has ended,
and only then replaces the earlier one, so that a crash loses at most the contestants being
judged and no test pays for putting its files on the disk.
"""

import errno
import json
import os
import shutil
import subprocess
import tempfile

# Where the work folders are made by default: a tmpfs, where the machine has one here.
MEMORY_FOLDER = "/dev/shm"

MARKER = ".hourvane-judge"
MARKER_TEXT = "A results folder of hourvane-judge: it replaces what is in here.\n"


class ResultsError(Exception):
    """A results folder that hourvane-judge may not use; the text says why."""


def judged_contest(results):
    """The contest folder whose results RESULTS holds, as its marker names it (None for a marker
    that names none, as those of earlier versions)."""
    try:
        with open(os.path.join(results, MARKER), encoding="utf-8", errors="replace") as marker:
            for line in marker:
                if line.startswith("contest "):
                    named = json.loads(line[len("contest "):])
                    return named if isinstance(named, str) else None
    except (OSError, ValueError):
        pass
    return None


def another_contest(results, contest_folder):
    """The other contest folder whose results RESULTS holds, else None. A results folder in the
    contest being judged is its own (the contest was moved or copied with its results), and one
    whose contest is gone goes to the contest judged now."""
    earlier = judged_contest(results)
    if earlier is None or os.path.realpath(results).startswith(
            os.path.realpath(contest_folder).rstrip("/") + "/"):
        return None
    try:
        return None if os.path.samefile(earlier, contest_folder) else earlier
    except OSError:
        return None


def prepare(results, contest_folder):
    """Makes RESULTS (mode 0700: its tables quote the answers) or checks that it is one of
    hourvane-judge's own, of this contest (CONTEST_FOLDER); an empty folder becomes one."""
    if os.path.islink(results) or (os.path.exists(results) and not os.path.isdir(results)):
        raise ResultsError(f"{results} is not a folder")
    if not os.path.exists(results):
        # Another judge may make it at the same moment.
        os.makedirs(results, mode=0o700, exist_ok=True)
    elif not os.path.isfile(os.path.join(results, MARKER)):
        if os.listdir(results):
            raise ResultsError(f"{results} holds files that hourvane-judge did not write (it "
                               f"has no {MARKER}): name a new or empty folder with --results")
        os.chmod(results, 0o700)
    else:
        # Judging into it would replace another contest's results with this one's.
        other = another_contest(results, contest_folder)
        if other is not None:
            raise ResultsError(f"{results} holds the results of another contest, {other}: "
                               "name a new or empty folder with --results")
        os.chmod(results, 0o700)
    with open(os.path.join(results, MARKER), "w", encoding="utf-8") as marker:
        marker.write(MARKER_TEXT)
        marker.write(f"contest {json.dumps(os.path.abspath(contest_folder))}\n")
    os.makedirs(os.path.join(results, "work"), mode=0o700, exist_ok=True)


# The parts of a contest folder that go to the jobs: answers/ and inputs/ with every job, and a
# contestant's folder into its run folder, where its programs read it.
HANDED = ("contestants", "answers", "inputs")


def handed_part(folder, contest):
    """The part of the contest folder CONTEST among those handed to the jobs that FOLDER is or
    lies in, else None: results or work kept there would go to the programs."""
    real = os.path.realpath(folder)
    for part in HANDED:
        place = os.path.realpath(os.path.join(contest, part))
        if real == place or real.startswith(place.rstrip("/") + "/"):
            return os.path.join(os.path.abspath(contest), part)
    return None


def new_stage(results):
    """A fresh folder of this run's own in RESULTS, with work/ in it."""
    stage = tempfile.mkdtemp(prefix=".run-", dir=results)
    os.mkdir(os.path.join(stage, "work"), 0o700)
    return stage


def on_tmpfs(folder):
    """Whether FOLDER lies on a tmpfs, as /proc/self/mounts says."""
    folder = os.path.realpath(folder)
    best, kind = "", ""
    try:
        with open("/proc/self/mounts", encoding="utf-8", errors="replace") as mounts:
            for line in mounts:
                words = line.split()
                if len(words) < 3:
                    continue
                point = words[1].replace("\\040", " ")
                if (folder == point or folder.startswith(point.rstrip("/") + "/")) \
                        and len(point) >= len(best):
                    best, kind = point, words[2]
    except OSError:
        return False
    return kind == "tmpfs"


def new_work_root(chosen):
    """A fresh folder of this run's own for the work folders: in CHOSEN (a folder named for
    them), else in /dev/shm where it is a tmpfs; None: the stage's own work/."""
    parent = chosen
    if parent is None:
        if not os.path.isdir(MEMORY_FOLDER) or not on_tmpfs(MEMORY_FOLDER):
            return None
        parent = MEMORY_FOLDER
    return tempfile.mkdtemp(prefix=WORK_ROOT_PREFIX, dir=parent)


def sync_folder(folder):
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def make_durable(source, target):
    """Copies the work folder SOURCE to TARGET (none there yet), every file and folder of it on
    the disk before it takes TARGET's name: a copy cut short leaves no TARGET."""
    partial = target + ".part"
    shutil.rmtree(partial, ignore_errors=True)
    shutil.copytree(source, partial, symlinks=True)
    for folder, _, files in os.walk(partial):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
            try:
                os.fsync(descriptor)
            finally:
                os.close(descriptor)
        sync_folder(folder)
    os.rename(partial, target)
    sync_folder(os.path.dirname(os.path.abspath(target)))


def put_durable(source, target):
    """make_durable, and why it failed (a full disk named as one), or None; a copy cut short
    is removed."""
    try:
        make_durable(source, target)
        return None
    except OSError as error:
        free = full_disk(os.path.dirname(target))
        shutil.rmtree(target + ".part", ignore_errors=True)
        no_room = os.strerror(errno.ENOSPC)
        if isinstance(error, shutil.Error) and error.args and isinstance(error.args[0], list):
            said = "; ".join(str(why) for _, _, why in error.args[0][:1])
        else:
            said = error.strerror or str(error)
        if free or error.errno == errno.ENOSPC or no_room in said:
            return (f"the disk of this machine is full, in {os.path.dirname(target)}"
                    f"{f' ({free})' if free else ''}: its work folder could not be put there")
        return f"its work folder could not be put in {os.path.dirname(target)}: {said}"


# In a stage: where the run made its run folders (run_roots), and its folder on the other
# machines (folder, logins), for the next run to remove should this one never end.
RUN_ROOTS_RECORD = "run-roots"
REMOTE_RECORD = "remote"
RUN_ROOTS_PREFIX = "hourvane-judge-runs."
WORK_ROOT_PREFIX = "hourvane-judge-work."
OWN_FOLDER_PREFIXES = (RUN_ROOTS_PREFIX, WORK_ROOT_PREFIX)


def record_run_roots(stage, roots):
    """Notes in the stage a folder of the run's own outside it (its run folders, its work
    folders in memory), for the next run to remove should this one never end."""
    with open(os.path.join(stage, RUN_ROOTS_RECORD), "a", encoding="utf-8") as record:
        record.write(roots + "\n")


def record_remote(stage, folder, logins):
    with open(os.path.join(stage, REMOTE_RECORD), "w", encoding="utf-8") as record:
        json.dump({"folder": folder, "logins": logins}, record)


def run_roots_of(stage):
    """The folders outside it that a stage names, those that are one of hourvane-judge's own."""
    try:
        with open(os.path.join(stage, RUN_ROOTS_RECORD), encoding="utf-8") as record:
            named = record.read().split("\n")
    except (OSError, UnicodeDecodeError):
        return []
    found = []
    for roots in named:
        try:
            status = os.lstat(roots)
        except OSError:
            continue
        if (os.path.isabs(roots) and os.path.basename(roots).startswith(OWN_FOLDER_PREFIXES)
                and os.path.isdir(roots) and not os.path.islink(roots)
                and status.st_uid == os.geteuid()):
            found.append(roots)
    return found


def remote_of(stage):
    """(folder, logins) of a stage's run on the other machines, or None."""
    try:
        with open(os.path.join(stage, REMOTE_RECORD), encoding="utf-8") as record:
            remote = json.load(record)
        return str(remote["folder"]), [str(word) for word in remote["logins"]]
    except (OSError, ValueError, KeyError, TypeError):
        return None


def remove_leftovers(results, clean_remote):
    """The stages that runs which never ended left in RESULTS (the caller holds the results
    folder's lock: no other run's stage is there), the run folders they made here, and through
    CLEAN_REMOTE(folder, logins) their folders on the other machines. A line for each, naming
    what went."""
    said = []
    for entry in sorted(os.listdir(results)):
        stage = os.path.join(results, entry)
        if not entry.startswith(".run-") or os.path.islink(stage) or not os.path.isdir(stage):
            continue
        gone = [stage]
        for roots in run_roots_of(stage):
            shutil.rmtree(roots, ignore_errors=True)
            gone.append(roots)
        remote = remote_of(stage)
        if remote:
            folder, logins = remote
            clean_remote(folder, logins)
            gone.append(f"{folder} on " + " ".join(logins))
        shutil.rmtree(stage, ignore_errors=True)
        said.append(", ".join(gone))
    return said


# Less room than this is a full disk: no test's files fit in it.
FULL_BELOW = 1024 * 1024


def full_disk(folder):
    """How much is free, where FOLDER's file system is full (less than a mebibyte, or no inode
    free); else None."""
    try:
        room = os.statvfs(folder)
    except OSError:
        return None
    free = room.f_bavail * room.f_frsize
    if free < FULL_BELOW:
        return f"{free // 1024} KiB free"
    if room.f_files and not room.f_favail:
        return "no inode free"
    return None


def work_folder(results, name):
    return os.path.join(results, "work", name)


# How many replaced work folders are removed at once.
REMOVERS = 8


class Leftovers:
    """The work folders that new ones replaced, removed while the run goes on: each is many
    small files, which a file system frees faster several folders at once than one by one.
    Each by an rm of its own, which takes no time from this program's own work."""

    def __init__(self):
        self.removing = []

    def remove(self, folder):
        self.removing = [rm for rm in self.removing if rm.poll() is None]
        if len(self.removing) >= REMOVERS:
            self.removing.pop(0).wait()
        try:
            self.removing.append(subprocess.Popen(["rm", "-rf", "--", folder],
                                                  stdin=subprocess.DEVNULL,
                                                  stderr=subprocess.DEVNULL))
        except OSError:
            shutil.rmtree(folder, ignore_errors=True)

    def finish(self):
        for rm in self.removing:
            rm.wait()
        self.removing = []


def install(results, stage, number, name, complete, leftovers):
    """Puts the stage's work folder of contestant NUMBER in place of NAME's, when NAME was
    judged completely or has no earlier folder; the earlier one goes to LEFTOVERS. Whether the
    earlier one stayed."""
    new = os.path.join(stage, "work", str(number))
    old = work_folder(results, name)
    if not os.path.isdir(new):
        return os.path.isdir(old)
    gone = None
    if os.path.isdir(old):
        if not complete:
            return True
        # The old folder leaves by a rename, so that NAME always has one of the two whole.
        gone = os.path.join(stage, f"old-{number}")
        os.rename(old, gone)
    os.rename(new, old)
    # The new folder stands in the results on the disk before anything else happens.
    sync_folder(os.path.dirname(old))
    if gone:
        leftovers.remove(gone)
    return False


def remove_others(results, names):
    """After a whole contest was judged: the work folders of contestants no longer in it."""
    for entry in os.listdir(os.path.join(results, "work")):
        if entry not in names:
            shutil.rmtree(work_folder(results, entry), ignore_errors=True)


def remove_stage(stage):
    shutil.rmtree(stage, ignore_errors=True)
