#!/usr/bin/env python3
"""Runs a command that must fail, with a message matching a pattern: a build check's rejection.

  expect_failure.py PATTERN COMMAND...
"""
import re
import subprocess
import sys


def main():
    pattern, command = sys.argv[1], sys.argv[2:]
    completed = subprocess.run(command, capture_output=True, text=True)
    output = completed.stdout + completed.stderr
    print(output)
    if completed.returncode == 0:
        print("the command succeeded; it should have been rejected")
        return 1
    if re.search(pattern, output) is None:
        print(f"the command failed, but without a message matching {pattern!r}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
