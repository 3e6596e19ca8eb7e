# Accepts any divisor of the input's number between 1 and the number, both excluded.
import sys

n = int(open(sys.argv[1]).read())
words = sys.stdin.read().split()
feedback = sys.argv[3]
if len(words) != 1 or not words[0].isdigit() or not 1 < int(words[0]) < n or n % int(words[0]):
    with open(feedback + "judgemessage.txt", "w") as message:
        message.write(f"{words!r} is no divisor of {n} between 1 and {n}\n")
    sys.exit(43)
sys.exit(42)
