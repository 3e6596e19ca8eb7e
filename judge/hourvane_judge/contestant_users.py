"""--user: the users that contestants' programs run as, one per job judged at once.

A program that runs as the judge can read the answers, the other contestants' programs and
folders, and rewrite its own scoreboard. Run as root with --user, each job takes a user of its
own (the runner switches to it), and its work folder is the only place that user can write.
Before anything is judged, every user is checked: none may reach the answers or the
contestants' programs, and no two may share a primary group (the group is what opens a work
folder to its job's user)."""

import os
import pwd

NEWUIDMAP = "/usr/bin/newuidmap"
NEWGIDMAP = "/usr/bin/newgidmap"


class UserError(Exception):
    """A --user setting that would not keep contestants apart; the text says why."""


def resolve(name):
    """(uid, gid) of a user name, or of a numeric uid (its own number as the group when no
    entry names it), as the runner resolves HOURVANE_USER."""
    try:
        entry = pwd.getpwnam(name)
        return entry.pw_uid, entry.pw_gid
    except KeyError:
        pass
    if name.isdigit():
        uid = int(name)
        try:
            entry = pwd.getpwuid(uid)
            return uid, entry.pw_gid
        except KeyError:
            return uid, uid
    raise UserError(f"--user {name}: no such user")


def reaches(uid, gid, path):
    """Whether a process of that user and group alone can read or search path."""
    child = os.fork()
    if child == 0:
        reachable = False
        try:
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
            reachable = os.access(path, os.R_OK) or os.access(path, os.X_OK)
        finally:
            os._exit(1 if reachable else 0)
    _, status = os.waitpid(child, 0)
    return os.waitstatus_to_exitcode(status) != 0


def check(names, jobs, contest_folder):
    """Raises UserError unless the users can keep `jobs` contestants apart on this machine."""
    if os.geteuid() != 0:
        raise UserError("--user needs root: the runner switches to the user only as root")
    if len(names) < jobs:
        raise UserError(f"--user: {jobs} jobs at once need {jobs} users, one each, so that "
                        f"contestants judged at once cannot reach each other; {len(names)} given")
    groups = {}
    for name in names:
        uid, gid = resolve(name)
        if uid == 0 or gid == 0:
            raise UserError(f"--user {name}: root, or root's group, is no user for contestants")
        if gid in groups:
            raise UserError(f"--user {name} and --user {groups[gid]} share the group {gid}: "
                            "each needs a primary group of its own")
        groups[gid] = name
        for part in ("answers", "contestants", "inputs"):
            path = os.path.join(contest_folder, part)
            if os.path.exists(path) and reaches(uid, gid, path):
                raise UserError(f"--user {name} can reach {path}: make it root's alone "
                                f"(chmod 700 {path})")


def _ranges(path, names):
    """The (first, count) ranges that the file of subordinate ids gives any of names."""
    ranges = []
    try:
        with open(path, encoding="utf-8", errors="replace") as given:
            for line in given:
                fields = line.strip().split(":")
                if len(fields) == 3 and fields[0] in names and fields[1].isdigit() and fields[2].isdigit():
                    ranges.append((int(fields[1]), int(fields[2])))
    except OSError:
        pass
    return ranges


def without_subordinate_ids():
    """For a judge who is not root: the words of what its programs lack on this machine where
    its user has no subordinate ids that the box can map (both /etc/subuid and /etc/subgid,
    newuidmap and newgidmap of Debian's uidmap); None where it has them. Each job slot's programs
    then run as a subordinate id of their own; without, as the judge's own user."""
    uid = os.geteuid()
    names = {str(uid)}
    try:
        names.add(pwd.getpwuid(uid).pw_name)
    except KeyError:
        pass
    tools = all(os.access(tool, os.X_OK) for tool in (NEWUIDMAP, NEWGIDMAP))
    if tools and _ranges("/etc/subuid", names) and _ranges("/etc/subgid", names):
        return None
    user = max(names, key=len)
    return (f"{user} has no subordinate ids here (/etc/subuid and /etc/subgid, and newuidmap "
            "and newgidmap of the uidmap package): the programs run as the judge's own user in "
            "the box, own their input copies and what else of the judge's the box shows them, "
            "share the judge's count of processes (HOURVANE_PROCESSES holds only with a control "
            "group) and queued signals")
