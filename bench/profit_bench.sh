#!/bin/bash
# Times the whole scorer run of the task "profit" on a full profit table against cmp -s on two
# small files, side by side in one hyperfine run.
#
# The table has 101 levels of 101 items (the largest the checker takes), the output a claimed
# value and a 101-item allocation; both sub-answers are right, so the run reads the whole table
# and values the whole allocation. The peer is cmp -s on two identical 1 KiB files: what an
# exact-match judging script would run per test.
#
# Usage: bench/profit_bench.sh [path/to/scorer]   (default: build/scorer in the source tree)
# Environment: RUNS (default 200, at least 10), ROUNDS (3), KEEP_JSON=dir to keep hyperfine's
#              exports.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
scorer=$(realpath "${1:-$here/../build/scorer}")
runs=${RUNS:-200}
rounds=${ROUNDS:-3}

for tool in hyperfine cmp python3; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$scorer" ] || { echo "no scorer at $scorer (build it first)" >&2; exit 1; }
if [ "$runs" -lt 10 ]; then
    echo "at least 10 runs per command" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The table, the output and the answer, with the allocation's value as the reference value;
# fixed seed, so every run of the benchmark judges the same data.
python3 - "$work" << 'EOF'
import os, random, sys
work = sys.argv[1]
items = levels = 101
rng = random.Random(1013)
table = [[rng.randrange(65536) for _ in range(items)] for _ in range(levels)]
allocation = [rng.randrange(1, levels + 1) for _ in range(items)]
value = sum(table[level - 1][item] for item, level in enumerate(allocation))
with open(os.path.join(work, "PROFIT.DAT"), "wb") as out:
    out.write(b"%d %d\r\n" % (levels, items))
    for row in table:
        out.write(b" ".join(b"%d" % entry for entry in row) + b"\r\n")
with open(os.path.join(work, "profit.res"), "wb") as out:
    out.write(b"%d\r\n" % value)
    # Ten levels a line, as a contestant's program might write them.
    for start in range(0, items, 10):
        out.write(b" ".join(b"%d" % level for level in allocation[start:start + 10]) + b"\r\n")
os.makedirs(os.path.join(work, "ans"))
with open(os.path.join(work, "ans", "profit.r1"), "wb") as out:
    out.write(b"%d\r\n" % value)
small = bytes(rng.randrange(256) for _ in range(1024))
for name in ("small.a", "small.b"):
    with open(os.path.join(work, name), "wb") as out:
        out.write(small)
EOF

export TASK=profit NO=1 RES=ans
cd "$work"

# Both sub-answers must be judged right, or the timing would not cover the whole check.
rm -f TEMP
"$scorer"
python3 - << 'EOF'
data = open("TEMP", "rb").read()
expected = b"2 0 0\r\n(1+1)\r\n\r\n\r\n"
if data != expected:
    raise SystemExit("the scorer did not judge the profit test (1+1): TEMP is %r" % data)
EOF
cmp -s small.a small.b

echo "data in $work: PROFIT.DAT of $(wc -c < PROFIT.DAT) bytes (101 levels of 101 items)," \
    "profit.res of $(wc -c < profit.res) bytes; cmp -s on two files of 1 KiB"

# Every run of either command starts with no TEMP, so every scorer run starts from the same
# empty scoreboard; no intermediate shell (-N).
for round in $(seq 1 "$rounds"); do
    hyperfine -N --style basic --warmup 5 --runs "$runs" \
        --prepare 'rm -f TEMP' \
        --export-json "$work/profit.$round.json" \
        --command-name "scorer (profit, 101 x 101)" "$scorer" \
        --command-name "cmp -s (1 KiB)" "cmp -s small.a small.b"
done

python3 - "$work" "$rounds" << 'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
per_command = {}
for round_number in range(1, rounds + 1):
    with open("%s/profit.%d.json" % (work, round_number)) as export:
        for result in json.load(export)["results"]:
            per_command.setdefault(result["command"], []).append(result["median"])
(scorer_name, scorer), (cmp_name, cmp) = [(name, statistics.median(values))
                                          for name, values in per_command.items()]
print()
print("median of %d round medians" % rounds)
print("%-28s %8.3f ms" % (scorer_name, scorer * 1000))
print("%-28s %8.3f ms" % (cmp_name, cmp * 1000))
print("ratio scorer/cmp -s: %.3f (goal: at most 1.5)" % (scorer / cmp))
EOF
if [ -n "${KEEP_JSON:-}" ]; then
    mkdir -p "$KEEP_JSON"
    cp "$work"/*.json "$KEEP_JSON"/
fi
