#!/bin/bash
# The judge at scale: a generated contest of 200 contestants x 3 tasks x 10 tests of a quick
# program, judged by hourvane-judge with --jobs 1, 2, 4 and all cores; wall time, runs per
# second and how close the throughput stays to linear.
#
# Usage: bench/judge_scale.sh [BUILD_DIR]   (default: build)
# Environment: CONTESTANTS (200), TESTS (10), JOBS ("1 2 4 <half the cores> <all cores>"), ROUNDS (1),
#   OPTIONS (more options of hourvane-judge, such as --as-judge),
#   KEEP_JSON=dir to keep hyperfine's export.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
contestants=${CONTESTANTS:-200}
tests=${TESTS:-10}
cores=$(nproc)
jobs=${JOBS:-$(printf '%s\n' 1 2 4 $((cores / 2)) "$cores" | awk '$1 >= 1 && !seen[$1]++' | tr '\n' ' ')}
rounds=${ROUNDS:-1}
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

json=$work/scale.json
hyperfine --style basic --runs "$rounds" --export-json "$json" \
    -L jobs "${jobs// /,}" \
    "$judge $contest --jobs {jobs} --results $work/results-{jobs} $options" >&2
[ -z "${KEEP_JSON:-}" ] || cp "$json" "$KEEP_JSON/"

python3 - "$json" "$runs" "$cores" "$contestants" "$tests" <<'EOF'
import json, sys
path, runs, cores, contestants, tests = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
results = json.load(open(path))["results"]
print(f"{contestants} contestants x 3 tasks x {tests} tests = {runs} runs, {cores} cores")
print("| --jobs | wall s | runs/s | speed-up | of linear |")
print("|---:|---:|---:|---:|---:|")
base = next(runs / r["median"] for r in results if int(r["parameters"]["jobs"]) == 1)
for result in results:
    jobs = int(result["parameters"]["jobs"])
    wall = result["median"]
    rate = runs / wall
    speed_up = rate / base
    print(f"| {jobs} | {wall:.1f} | {rate:.0f} | {speed_up:.2f} | {speed_up / jobs:.0%} |")
print("goal: at least 80% of linear up to half the cores")
EOF
