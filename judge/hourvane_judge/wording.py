"""Counts in words, singular and plural right: "1 test", "2 tests", "1 of 1 test"."""

# Nouns whose plural is not the singular and an s.
PLURALS = {"entry": "entries"}


def counted(count, noun):
    """COUNT and NOUN, in the plural unless COUNT is one."""
    return f"{count} {noun if count == 1 else PLURALS.get(noun, noun + 's')}"


def part_of(part, total, noun):
    """"PART of TOTAL NOUN", the noun agreeing with the total ("1 of 1 test", "0 of 2 tests")."""
    return f"{part} of {counted(total, noun)}"
