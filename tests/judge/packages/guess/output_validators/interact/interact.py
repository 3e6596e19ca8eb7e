# Holds a number of 1 to 1000 (the input's); answers each guess with <, > or =, and accepts
# once it is guessed within 20 guesses.
import sys

secret = int(open(sys.argv[1]).read())
feedback = sys.argv[3]


def reject(words):
    with open(feedback + "judgemessage.txt", "w") as message:
        message.write(words + "\n")
    sys.exit(43)


for guesses in range(1, 21):
    line = sys.stdin.readline()
    if not line:
        reject(f"the program's output ended after {guesses - 1} guesses")
    try:
        guess = int(line)
    except ValueError:
        reject(f"guess {guesses} is not a number: {line.strip()!r}")
    if guess == secret:
        print("=", flush=True)
        sys.exit(42)
    print("<" if secret < guess else ">", flush=True)
reject("20 guesses, and none was the number")
