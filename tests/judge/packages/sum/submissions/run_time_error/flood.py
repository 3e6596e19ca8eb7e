# Writes on past the output limit; Python ignores the limit's signal and fails on the write.
import sys

while True:
    sys.stdout.write("1" * 65536)
