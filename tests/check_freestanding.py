#!/usr/bin/env python3
"""Checks that the freestanding objects of the portable code need nothing from a library.

Every symbol they leave undefined must be defined by another of them, be a call into the
platform layer, or be one of the memory routines that every platform provides. Anything else
(operator new, malloc, exception support, a libstdc++ routine) would not exist in the DOS build.
"""
import subprocess
import sys

ALLOWED = {"memcpy", "memmove", "memset", "memcmp", "memchr"}
# program_entry(), and everything in namespace platform.
ALLOWED_PREFIXES = ("_Z13program_entryv", "_ZN8platform")


def symbols(objects, *flags):
    out = subprocess.run(["nm", *flags, *objects], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] not in "Uw":
            names.add(parts[2])
        elif len(parts) == 2 and parts[0] in "Uw":
            names.add(parts[1])
    return names


def main():
    objects = [o for o in sys.argv[1].split("|") if o]
    if not objects:
        print("no objects given")
        return 1
    defined = symbols(objects, "--defined-only")
    undefined = symbols(objects, "--undefined-only")
    missing = sorted(s for s in undefined - defined
                     if s not in ALLOWED and not s.startswith(ALLOWED_PREFIXES))
    if missing:
        readable = subprocess.run(["c++filt", *missing], check=True, capture_output=True, text=True).stdout
        for name in readable.splitlines():
            print("needs library code:", name)
    print(f"{len(objects)} objects, {len(undefined)} undefined symbols, {len(missing)} not allowed")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
