#!/bin/bash
# Times the scorer's exact-match run against cmp on the same files, and compares peak memory;
# then the scorer with and without its test report (SCORER_REPORT) on the large files.
#
# Usage: bench/scorer_bench.sh [path/to/scorer]   (default: build/scorer in the source tree)
# Environment: BIG_MIB (default 256), BIG_RUNS (10), SMALL_RUNS (200), ROUNDS (3),
#              KEEP_JSON=dir to keep hyperfine's exports, PIN_CPU=n to run everything on CPU n,
#              SHM_DIR (/dev/shm): the tmpfs of the second small case.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
scorer=$(realpath "${1:-$here/../build/scorer}")
big_mib=${BIG_MIB:-256}
big_runs=${BIG_RUNS:-10}
small_runs=${SMALL_RUNS:-200}
rounds=${ROUNDS:-3}
# Pinning keeps the scheduler from moving a run between cores mid-way (steadier figures).
pin=()
[ -n "${PIN_CPU:-}" ] && pin=(taskset -c "$PIN_CPU")

for tool in hyperfine cmp python3 /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$scorer" ] || { echo "no scorer at $scorer (build it first)" >&2; exit 1; }
if [ "$big_runs" -lt 10 ] || [ "$small_runs" -lt 10 ]; then
    echo "at least 10 runs per command" >&2
    exit 1
fi

work=$(mktemp -d)
# The small files again on a tmpfs (/dev/shm, or SHM_DIR), where a save's fsyncs cost nothing.
memory=$(mktemp -d "${SHM_DIR:-/dev/shm}/scorer-bench.XXXXXX")
trap 'rm -rf "$work" "$memory"' EXIT

# The scorer's environment: the task "easy" (slot s) reads easy.res and ans/easy.r1.
export TASK=easy NO=1 MARK=1 RES=ans

# Random bytes with every 26 turned into 27: no end mark, so the whole file is compared, and
# the copy makes both files identical.
make_case() {
    local dir=$1 bytes=$2
    mkdir -p "$dir/ans"
    head -c "$bytes" /dev/urandom | tr '\032' '\033' > "$dir/easy.res"
    cp "$dir/easy.res" "$dir/ans/easy.r1"
    cmp "$dir/easy.res" "$dir/ans/easy.r1"
    if tr -d -c '\032' < "$dir/easy.res" | grep -q .; then
        echo "byte 26 left in the data" >&2
        exit 1
    fi
}

# A run that judged the test as passed leaves a scoreboard whose slot s holds the mark 1.
check_pass() {
    local dir=$1
    (cd "$dir" && rm -f TEMP && "$scorer" && python3 - << 'EOF'
data = open("TEMP", "rb").read()
expected = b"0 1 0\r\n\r\n1\r\n\r\n"
if data != expected:
    raise SystemExit("scorer did not pass the identical files: TEMP is %r" % data)
EOF
    rm -f TEMP)
}

# hyperfine rounds, each exported as JSON; prints the median of the round medians per command.
time_case() {
    local dir=$1 name=$2 runs=$3 cmp_command=$4
    local round
    for round in $(seq 1 "$rounds"); do
        (cd "$dir" && "${pin[@]}" hyperfine -N --style basic --warmup 3 --runs "$runs" \
            --prepare 'rm -f TEMP' \
            --export-json "$work/$name.$round.json" \
            --command-name "scorer ($name)" "$scorer" \
            --command-name "$cmp_command ($name)" "$cmp_command easy.res ans/easy.r1")
    done
    rm -f "$dir/TEMP"
}

# The scorer without and with its test report, side by side; both through env, so both pay the
# same extra exec.
time_report_case() {
    local dir=$1 runs=$2
    local round
    for round in $(seq 1 "$rounds"); do
        (cd "$dir" && "${pin[@]}" hyperfine -N --style basic --warmup 3 --runs "$runs" \
            --prepare 'rm -f TEMP test.rep' \
            --export-json "$work/report.$round.json" \
            --command-name "scorer (no report)" "env SCORER_REPORT= $scorer" \
            --command-name "scorer (report)" "env SCORER_REPORT=test.rep $scorer")
    done
    grep -qx 'verdict:passed' "$dir/test.rep" || { echo "the report does not say passed" >&2; exit 1; }
    rm -f "$dir/TEMP" "$dir/test.rep"
}

# Peak resident memory in KiB of one command run in dir, as GNU time reports it (it includes
# the few hundred KiB the forked time process held before the exec, the same for every
# command): the largest of five runs.
max_rss() {
    local dir=$1
    shift
    local peak=0 rss
    for _ in 1 2 3 4 5; do
        rss=$(cd "$dir" && rm -f TEMP && "${pin[@]}" /usr/bin/time -f %M "$@" 2>&1 > /dev/null) \
            || { echo "$* failed" >&2; exit 1; }
        [ "$rss" -gt "$peak" ] && peak=$rss
    done
    rm -f "$dir/TEMP"
    echo "$peak"
}

echo "data in $work: two identical files of $big_mib MiB, two of 1 KiB"
make_case "$work/big" $((big_mib * 1024 * 1024))
make_case "$work/small" 1024
make_case "$memory/small" 1024
check_pass "$work/big"
check_pass "$work/small"
check_pass "$memory/small"
# Page-cache both big files before timing (the warmup runs keep them there).
cat "$work/big/easy.res" "$work/big/ans/easy.r1" > /dev/null

time_case "$work/big" big "$big_runs" cmp
time_case "$work/small" small "$small_runs" "cmp -s"
time_case "$memory/small" tmpfs "$small_runs" "cmp -s"
time_report_case "$work/big" "$big_runs"

rss_scorer_big=$(max_rss "$work/big" "$scorer")
rss_cmp_big=$(max_rss "$work/big" cmp easy.res ans/easy.r1)
rss_scorer_small=$(max_rss "$work/small" "$scorer")
rss_cmp_small=$(max_rss "$work/small" cmp -s easy.res ans/easy.r1)

python3 - "$work" "$rounds" "$big_mib" \
    "$rss_scorer_big" "$rss_cmp_big" "$rss_scorer_small" "$rss_cmp_small" << 'EOF'
import json, statistics, sys
work, rounds, big_mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rss = [int(value) for value in sys.argv[4:8]]

def medians(name):
    per_command = {}
    for round_number in range(1, rounds + 1):
        with open("%s/%s.%d.json" % (work, name, round_number)) as export:
            for result in json.load(export)["results"]:
                per_command.setdefault(result["command"], []).append(result["median"])
    return [statistics.median(values) for values in per_command.values()]

print()
print("median of %d round medians" % rounds)
for name, label, memory in (("big", "%d MiB" % big_mib, rss[0:2]),
                            ("small", "1 KiB", rss[2:4]), ("tmpfs", "1 KiB tmpfs", None)):
    scorer, cmp = medians(name)
    other = "cmp" if name == "big" else "cmp -s"
    print("%-11s scorer %9.3f ms   %-6s %9.3f ms   ratio scorer/%s %.3f" % (
        label, scorer * 1000, other, cmp * 1000, other, scorer / cmp))
    if name == "big":
        rate = big_mib * 1024 * 1024 / 1e9
        print("            throughput: scorer %.2f GB/s, cmp %.2f GB/s (bytes of one file)" % (
            rate / scorer, rate / cmp))
    if memory:
        print("            max RSS: scorer %d KiB, %s %d KiB, ratio %.3f" % (
            memory[0], other, memory[1], memory[0] / memory[1]))
without, with_report = medians("report")
print("%-11s scorer %9.3f ms   with SCORER_REPORT %9.3f ms   ratio report/none %.3f" % (
    "%d MiB" % big_mib, without * 1000, with_report * 1000, with_report / without))
EOF
if [ -n "${KEEP_JSON:-}" ]; then
    mkdir -p "$KEEP_JSON"
    cp "$work"/*.json "$KEEP_JSON"/
fi
