"""The keys of the run and test reports, read from the header that names them once for the
programs that write them (reports/report_keys.h; installed beside this package): KEYS.NAME is
the key, as the header's `inline constexpr char NAME[] = "key";` gives it."""

import os
import re
import types

HEADER = "report_keys.h"
DEFINITION = re.compile(r'^inline constexpr char ([A-Z_]+)\[\] = "([a-z-]+)";$')


def header_path():
    """Beside this package once installed, else in the source tree's reports/."""
    here = os.path.dirname(os.path.abspath(__file__))
    for path in (os.path.join(here, HEADER),
                 os.path.join(here, "..", "..", "reports", HEADER)):
        if os.path.isfile(path):
            return path
    raise FileNotFoundError(f"{HEADER} is neither in {here} nor in the source tree's reports/")


def read(path=None):
    """{NAME: key} of every key the header names."""
    with open(path or header_path(), encoding="utf-8") as header:
        return dict(match.groups() for match in map(DEFINITION.match, header.read().splitlines())
                    if match)


KEYS = types.SimpleNamespace(**read())
