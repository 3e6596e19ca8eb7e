#!/bin/bash
# The judge at scale: a generated contest of 200 contestants x 3 tasks x 10 tests of a quick
# program, judged by hourvane-judge at each --jobs of JOBS (1, 4, 7 and 15, those up to the
# cores); wall time, runs per second and how close the throughput stays to linear. Each round
# is one run at every --jobs (interleaved: a shared machine's load moves between blocks of
# runs), and every run judges into a fresh results folder, so that none replaces the work
# folders of the run before it.
#
# Usage: bench/judge_scale.sh [BUILD_DIR]   (default: build)
# Environment: CONTESTANTS (200), TESTS (10), JOBS ("1 4 7 15"), ROUNDS (3),
#   OPTIONS (more options of hourvane-judge, such as --as-judge),
#   KEEP_JSON=dir to keep hyperfine's exports.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
contestants=${CONTESTANTS:-200}
tests=${TESTS:-10}
cores=$(nproc)
jobs=${JOBS:-$(printf '%s\n' 1 4 7 15 | awk -v cores="$cores" '$1 <= cores' | paste -sd ' ')}
rounds=${ROUNDS:-3}
# OPTIONS: more options of hourvane-judge (--as-judge to measure what the safe default costs).
options=${OPTIONS:-}
judge=$here/../judge/hourvane-judge
: "${HOURVANE:=$build/runner/Hourvane}" "${SCORER:=$build/scorer}"
: "${HOURVANE_JUDGE_LIBEXEC:=$build/judge/libexec}"
export HOURVANE SCORER HOURVANE_JUDGE_LIBEXEC

for tool in hyperfine parallel python3; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
for program in "$HOURVANE" "$SCORER"; do
    [ -x "$program" ] || { echo "no $program (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
contest=$work/contest
mkdir -p "$contest/answers" "$contest/inputs" "$contest/contestants"

# Three tasks, one per scoreboard line; every input and answer is the test number, and every
# contestant's program copies the one to the other at once.
tasks="shop cost edge"
for task in $tasks; do
    echo "$task 1 1" >> "$contest/tasks"
    for test in $(seq "$tests"); do
        printf '%s\r\n' "$test" > "$contest/answers/$task.r$test"
        printf '%s\r\n' "$test" > "$contest/inputs/$task.i$test"
    done
done
for number in $(seq -w "$contestants"); do
    folder=$contest/contestants/c$number
    mkdir -p "$folder"
    for task in $tasks; do
        cat > "$folder/$task.sh" <<PROGRAM
#!/bin/sh
cp $task.in $task.res
PROGRAM
        chmod 755 "$folder/$task.sh"
    done
done

# One run checked before timing: every test judged, every contestant with full marks.
# shellcheck disable=SC2086 # the options split at their blanks
"$judge" "$contest" --jobs "$cores" --results "$work/check" $options 2> /dev/null
runs=$((contestants * 3 * tests))
rows=$(($(wc -l < "$work/check/results.csv") - 1))
full=$(grep -c ",$tests,$tests,$tests,$((3 * tests)),1"$'\r'"\$" "$work/check/standings.csv" || true)
if [ "$rows" -ne "$runs" ] || [ "$full" -ne "$contestants" ]; then
    echo "the check run judged $rows of $runs tests, $full of $contestants with full marks" >&2
    exit 1
fi

for round in $(seq "$rounds"); do
    hyperfine -N --style basic --runs 1 --export-json "$work/scale-$round.json" \
        --prepare "rm -rf $work/results-{jobs}" -L jobs "${jobs// /,}" \
        "$judge $contest --jobs {jobs} --results $work/results-{jobs} $options" >&2
done
[ -z "${KEEP_JSON:-}" ] || cp "$work"/scale-*.json "$KEEP_JSON/"

python3 - "$runs" "$cores" "$contestants" "$tests" "$work"/scale-*.json <<'EOF'
import json, statistics, sys
runs, cores, contestants, tests, paths = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5:]
walls = {}
for path in paths:
    for result in json.load(open(path))["results"]:
        walls.setdefault(int(result["parameters"]["jobs"]), []).append(result["median"])
print(f"{contestants} contestants x 3 tasks x {tests} tests = {runs} runs, {cores} cores, "
      f"median of {len(paths)} interleaved rounds")
print("| --jobs | wall s | runs/s | speed-up | of linear | the rounds' wall s |")
print("|---:|---:|---:|---:|---:|---|")
first = min(walls)
base = runs / statistics.median(walls[first]) / first
for jobs in sorted(walls):
    wall = statistics.median(walls[jobs])
    rate = runs / wall
    print(f"| {jobs} | {wall:.1f} | {rate:.0f} | {rate / base / first:.2f} | {rate / base / jobs:.0%} "
          f"| {' '.join(f'{w:.1f}' for w in walls[jobs])} |")
print("goal: at least 85% of linear at 15 jobs")
EOF
