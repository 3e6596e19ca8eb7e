"""The options of hourvane-judge."""

import argparse
import os


def default_jobs():
    """Half the cores this process may run on, at least 1."""
    return max(1, len(os.sched_getaffinity(0)) // 2)


def positive(text):
    value = int(text) if text.isdigit() else 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"not a positive whole number: {text!r}")
    return value


def parse(arguments):
    parser = argparse.ArgumentParser(
        prog="hourvane-judge",
        description="Judge every contestant of a contest folder with Hourvane and scorer, "
                    "in parallel and across machines, and write the results and standings.")
    parser.add_argument("contest", metavar="CONTEST", help="the contest folder")
    parser.add_argument("--jobs", type=positive, metavar="N",
                        help="contestants judged at once on each machine, each on a core of "
                             "its own (default: half the cores, at least 1)")
    parser.add_argument("--sshlogin", action="append", default=[], metavar="LOGIN",
                        help="a machine to judge on (GNU parallel's --sshlogin); repeatable")
    parser.add_argument("--sshloginfile", action="append", default=[], metavar="FILE",
                        help="a file of machines to judge on (GNU parallel's --sshloginfile)")
    parser.add_argument("--results", metavar="DIR",
                        help="where the results go (default: CONTEST/results)")
    parser.add_argument("--user", action="append", default=[], metavar="USER",
                        help="as root: run the programs as this user, one user per job at "
                             "once; repeatable")
    parser.add_argument("--as-judge", action="store_true",
                        help="run the programs as the judge, outside the box's hiding: "
                             "they can then read the answers and each other's files")
    parser.add_argument("--work-folder", metavar="DIR",
                        help="where each contestant's work folder is made while it is judged "
                             "on this machine (default: /dev/shm, where it is a tmpfs, else "
                             "inside the results folder); a contestant judged is made durable "
                             "in the results folder once, then replaces the earlier results")
    parser.add_argument("--wait", action="store_true",
                        help="when another hourvane-judge judges into the results folder, wait "
                             "for it to end (default: say who it is and end)")
    parser.add_argument("--contestants", nargs="+", metavar="NAME",
                        help="judge these contestants only; their earlier results are replaced")
    options = parser.parse_args(arguments)
    if options.jobs is None:
        options.jobs = default_jobs()
    if options.results is None:
        options.results = os.path.join(options.contest, "results")
    return options
