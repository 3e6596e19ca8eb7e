#!/usr/bin/env bash
# The per-test cost of a problem package's validators in hourvane-judge-package-test: the same
# program on the same TESTS tests, judged with the toolkit's default validator (the plain
# way), a custom validator in C++, one in Python, and interactively with a C++ validator;
# hyperfine runs each request side by side, and the summary gives each one's time per test
# and its cost above the plain one.
# Usage: bench/package_cost.sh BUILD_DIR [TESTS]
set -euo pipefail
build=$(cd "$1" && pwd)
tests=${2:-100}
runner=$build/runner/Hourvane
helper=$build/judge/libexec/hourvane-judge-package-test
default=$build/judge/libexec/hourvane-default-validator
for program in "$runner" "$helper" "$default"; do
    [ -x "$program" ] || { echo "package_cost.sh: no $program (build first)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "package_cost.sh: hyperfine is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir run
printf '7\n' > in
printf '49\n' > ans
cat > square.c <<'PROGRAM'
#include <stdio.h>
int main(void) { long n; if (scanf("%ld", &n) != 1) return 1; printf("%ld\n", n * n); fflush(stdout); return 0; }
PROGRAM
cat > check.cpp <<'PROGRAM'
#include <fstream>
#include <iostream>
int main(int, char** argv)
{
    long expected = 0, found = 0;
    std::ifstream(argv[2]) >> expected;
    return std::cin >> found && found == expected ? 42 : 43;
}
PROGRAM
cat > check.py <<'PROGRAM'
import sys
expected = int(open(sys.argv[2]).read())
words = sys.stdin.read().split()
sys.exit(42 if words == [str(expected)] else 43)
PROGRAM
cat > interact.cpp <<'PROGRAM'
#include <fstream>
#include <iostream>
int main(int, char** argv)
{
    long n = 0, expected = 0, found = 0;
    std::ifstream(argv[1]) >> n;
    std::ifstream(argv[2]) >> expected;
    std::cout << n << std::endl;
    return std::cin >> found && found == expected ? 42 : 43;
}
PROGRAM
gcc -O2 -o run/square square.c
g++ -O2 -o check check.cpp
g++ -O2 -o interact interact.cpp
request() { # NAME INTERACTIVE VALIDATOR_WORD...
    local name=$1 interactive=$2
    shift 2
    {
        printf 'runner %s\nseconds 2\nfolder %s/run\nprogram ./square\ninteractive %s\n' "$runner" "$work" "$interactive"
        for word in "$@"; do printf 'validator %s\n' "$word"; done
        for number in $(seq "$tests"); do printf 'test secret/%s\ninput %s/in\nanswer %s/ans\n' "$number" "$work" "$work"; done
    } > "$name.request"
}
request plain 0 "$default"
request cpp 0 "$work/check"
request python 0 /usr/bin/python3 "$work/check.py"
request interactive 1 "$work/interact"
for name in plain cpp python interactive; do
    rm -rf "out.$name"
    "$helper" "$name.request" "$work/out.$name"
    grep -q "^outcome:AC$" "$work/out.$name/reports/$tests.result" || { echo "package_cost.sh: $name did not accept" >&2; exit 1; }
done
hyperfine -N --warmup 1 --runs "${RUNS:-5}" --export-json times.json \
    -n plain "$helper plain.request $work/out.plain" -n cpp "$helper cpp.request $work/out.cpp" \
    -n python "$helper python.request $work/out.python" -n interactive "$helper interactive.request $work/out.interactive" >/dev/null
python3 - "$tests" <<'SUMMARY'
import json, sys
tests = int(sys.argv[1])
results = {result["command"]: result["median"] for result in json.load(open("times.json"))["results"]}
plain = results["plain"] / tests * 1000
print(f"per test ({tests} tests a run, hyperfine medians):")
for name, label in (("plain", "default validator"), ("cpp", "custom validator, C++"),
                    ("python", "custom validator, Python"), ("interactive", "interactive, C++ validator")):
    each = results[name] / tests * 1000
    print(f"  {label:28} {each:7.2f} ms  ({each - plain:+.2f} ms, {each / plain:.2f} x the plain one)")
SUMMARY
