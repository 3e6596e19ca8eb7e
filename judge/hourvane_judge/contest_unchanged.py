"""The contest as it was when the run started: every file of the contest folder (the tasks, the
answers, the inputs, the checkers, the packages, the programs of the contestants judged) noted
by what a change to it changes (its inode, size, mode, and the times of its content and of its
inode, which no program sets back), and compared at the end. A file written, replaced, added or
removed during the run was read by some jobs one way and by others another: it is named, and
what it touched is not judged completely."""

import os
import stat


def fingerprint(folder, names, results):
    """{path relative to FOLDER: what a change to it changes} of the contest folder, the
    contestants only those of NAMES (all that FOLDER holds where None: a contestant's folder),
    without the results folder RESULTS (which may lie in it)."""
    try:
        status = os.stat(results)
        results_identity = (status.st_dev, status.st_ino)
    except OSError:
        results_identity = None
    names = None if names is None else set(names)
    noted = {}

    def note(relative, status):
        noted[relative] = (status.st_ino, status.st_size, status.st_mode, status.st_mtime_ns,
                           status.st_ctime_ns)

    def walk(path, relative):
        try:
            entries = sorted(os.scandir(path), key=lambda entry: entry.name)
        except OSError:
            return
        for entry in entries:
            if names is not None and relative == "contestants" and entry.name not in names:
                continue
            try:
                status = entry.stat(follow_symlinks=False)
            except OSError:
                continue
            if (status.st_dev, status.st_ino) == results_identity:
                continue
            inner = f"{relative}/{entry.name}" if relative else entry.name
            note(inner, status)
            if stat.S_ISDIR(status.st_mode):
                walk(entry.path, inner)

    try:
        note("", os.lstat(folder))
    except OSError:
        return noted
    walk(folder, "")
    return noted


def changes(before, after):
    """The paths that differ between two fingerprints, in order (a folder whose list of
    entries changed is among them only through those entries)."""
    changed = []
    for path in sorted(set(before) | set(after)):
        old, new = before.get(path), after.get(path)
        if old == new:
            continue
        if old and new and old[0] == new[0] and stat.S_ISDIR(old[2]) and stat.S_ISDIR(new[2]):
            # A folder's own times move with what is added or removed inside it.
            continue
        changed.append(path)
    return changed


class Unchanged:
    """The contest as the run found it, checked for one contestant at a time: the contest's own
    files and the contestant's folder. Each change is said once (SAY), named inside SHOWN (the
    contest folder as the operator named it)."""

    def __init__(self, folder, names, results, say, shown):
        self.folder, self.results, self.say, self.shown = folder, results, say, shown
        before = fingerprint(folder, names, results)
        self.shared = {path: noted for path, noted in before.items() if not in_contestant(path)}
        self.own = {}
        for path, noted in before.items():
            if in_contestant(path):
                self.own.setdefault(path.split("/")[1], {})[path] = noted
        self.said = set()
        self.shared_changed = []

    def changes_for(self, name):
        """The paths changed since the start that the judging of NAME read."""
        if not self.shared_changed:
            now = fingerprint(self.folder, (), self.results)
            self.shared_changed = changes(self.shared, {path: noted for path, noted in now.items()
                                                        if not in_contestant(path)})
        own = fingerprint(os.path.join(self.folder, "contestants", name), None, self.results)
        before = {path.split("/", 2)[2] if path.count("/") > 1 else "": noted
                  for path, noted in self.own.get(name, {}).items()}
        changed = self.shared_changed + [f"contestants/{name}/{path}" if path else
                                         f"contestants/{name}" for path in changes(before, own)]
        for path in changed:
            if path not in self.said:
                self.said.add(path)
                self.say(f"{os.path.join(self.shown, path)} changed during the run: what it "
                         "touched is not judged")
        return changed


def in_contestant(path):
    """Whether PATH (relative to the contest folder) lies in a contestant's folder."""
    return path.startswith("contestants/")
