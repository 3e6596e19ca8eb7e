"""The run's watcher: the leader of the process group that GNU parallel and every job of the run
belong to. It waits on its standard input, a pipe that only the judge writes to: when the pipe
ends without a word, the judge is gone (killed outright), and the watcher ends the run as a
Ctrl-C would (parallel ends its jobs, each job its runs), then more firmly, until nothing of the
group is left. The judge ends it by a SIGTERM to the group once parallel has ended. The judge
hands it the results folder's lock as an open descriptor, which it holds until it ends, so that
the next judge of that folder starts only when nothing of this run is left."""

import os
import signal
import sys
import time

# How long each signal is given before the next, firmer one: parallel ends its jobs on a SIGINT
# (each job its run, each run its program), which the first allows for.
ENDING = ((signal.SIGINT, 10.0), (signal.SIGTERM, 5.0), (signal.SIGKILL, 1.0))


def others_in_group(group):
    """Whether any process but this one (and the dead not yet waited for) is in GROUP."""
    own = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == own:
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if len(fields) > 2 and fields[0] != b"Z" and int(fields[2]) == group:
            return True
    return False


def end_group(group):
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    for number, seconds in ENDING:
        try:
            os.killpg(group, number)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not others_in_group(group):
                return
            time.sleep(0.02)


def main():
    # A Ctrl-C or a hang-up that reaches the group is the judge's to act on.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    while True:
        try:
            said = os.read(0, 64)
        except InterruptedError:
            continue
        if not said:
            break
    end_group(os.getpgrp())


if __name__ == "__main__":
    main()
    sys.exit(0)
