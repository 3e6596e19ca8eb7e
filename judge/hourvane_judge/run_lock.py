"""One judge per results folder at a time: a lock on RESULTS/.hourvane-judge.lock, held for the
whole run. The file says who holds it (pid, machine, since when); the lock itself is the kernel's
(flock), so a judge that is killed holds it no longer once every process that shares it is gone:
the run's watcher shares it, and lets go only when nothing of the run is left."""

import fcntl
import os
import socket
import time

LOCK = ".hourvane-judge.lock"


class LockHeld(Exception):
    """Another judge holds the results folder; the text says who."""


# How long a judge that has just taken the lock is given to write who it is.
SAYING_SECONDS = 2.0


def holder(file):
    """Who holds the lock, as its file says (once its holder has written it), and whether that
    judge is gone from this machine, its lock held on only by what it started while that ends."""
    deadline = time.monotonic() + SAYING_SECONDS
    while True:
        words = os.pread(file, 512, 0).decode("utf-8", "replace").split()
        if len(words) >= 3 and words[0].isdigit():
            break
        if time.monotonic() > deadline:
            return "hourvane-judge (which has not said who it is)", False
        time.sleep(0.02)
    pid, machine, since = words[0], words[1], " ".join(words[2:])
    gone = machine == socket.gethostname() and not os.path.exists(f"/proc/{pid}")
    ending = "; it is gone, and what it started is being ended" if gone else ""
    return f"hourvane-judge (pid {pid} on {machine}, since {since}{ending})", gone


def take(results, wait, say):
    """Takes the results folder's lock, waiting for it with WAIT or when its holder is gone
    (saying so first), else LockHeld. The lock's descriptor, to be kept open for the whole run (and shared with the
    run's watcher)."""
    path = os.path.join(results, LOCK)
    file = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    try:
        try:
            fcntl.flock(file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            who, gone = holder(file)
            # A judge killed outright leaves its watcher ending what it started, for a few
            # seconds at most: the run after it waits for that without being asked to.
            if not wait and not gone:
                raise LockHeld(f"{results} is being judged by {who}: wait for it "
                               "(--wait) or name another --results") from None
            say(f"waiting for {who}, which judges into {results}")
            fcntl.flock(file, fcntl.LOCK_EX)
        said = (f"{os.getpid()} {socket.gethostname()} "
                f"{time.strftime('%Y-%m-%d %H:%M:%S %Z')}\n").encode()
        # Written over the last holder's words, then cut to their length: never empty.
        os.pwrite(file, said, 0)
        os.ftruncate(file, len(said))
    except BaseException:
        os.close(file)
        raise
    return file
