#!/bin/bash
# What judging a test costs beside running the runner and the scorer on it alone: a generated
# contest of CONTESTANTS x 3 tasks x TESTS tests of a quick program, judged by hourvane-judge,
# and the same runs of Hourvane and scorer from a bare loop (bench/bare_loop.c: one worker per
# job slot whose programs the runner keeps on the slot's core as the judge's are, each program
# started as the job's helper starts it, a fresh work folder per contestant on a tmpfs as the
# judge's are, the reports on, nothing else), at each --jobs of JOBS, interleaved: each round
# one run of every command, every run into fresh folders.
#
# Usage: bench/judge_cost.sh [BUILD_DIR]   (default: build; the toolkit installed from it)
# The bare loop names its reports from the work folder, as the job does.
# Environment: CONTESTANTS (100), TESTS (10), JOBS ("1 4 7 15", those up to the cores), ROUNDS (3),
#   KEEP_JSON=dir to keep hyperfine's export, JUDGE_OPTIONS (more options of hourvane-judge),
#   INTERLEAVE=0 (one block of ROUNDS runs per command, in place of ROUNDS interleaved rounds),
#   SHM_DIR (/dev/shm): the tmpfs of the bare loop's work folders.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
contestants=${CONTESTANTS:-100}
tests=${TESTS:-10}
cores=$(nproc)
jobs=${JOBS:-$(printf '%s\n' 1 4 7 15 | awk -v cores="$cores" '$1 <= cores' | paste -sd ' ')}
rounds=${ROUNDS:-3}

for tool in hyperfine parallel python3 cmake gcc; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
# The bare loop's work folders on a tmpfs, as the judge's are (/dev/shm, or SHM_DIR).
memory=$(mktemp -d "${SHM_DIR:-/dev/shm}/judge-cost.XXXXXX")
trap 'rm -rf "$work" "$memory"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
judge=$work/prefix/bin/hourvane-judge
runner=$work/prefix/bin/Hourvane
scorer=$work/prefix/bin/scorer
contest=$work/contest
mkdir -p "$contest/answers" "$contest/inputs" "$contest/contestants"

# Three tasks, one per scoreboard line; each test's input is its number, the answer too, and
# every contestant's program copies it at once.
tasks="shop cost edge"
for task in $tasks; do
    echo "$task 1 1" >> "$contest/tasks"
    for test in $(seq "$tests"); do
        printf '%s\r\n' "$test" > "$contest/answers/$task.r$test"
        printf '%s\n' "$test" > "$contest/inputs/$task.i$test"
    done
done
for number in $(seq -w "$contestants"); do
    folder=$contest/contestants/c$number
    mkdir -p "$folder"
    for task in $tasks; do
        # shellcheck disable=SC2016 # the contestant's own "$n", not this script's
        printf '#!/bin/sh\nread n\nprintf '"'"'%%s\\r\\n'"'"' "$n" > %s.res\n' "$task" > "$folder/$task.sh"
        chmod 755 "$folder/$task.sh"
    done
done

# The runs alone: per contestant, in a work folder of its own, every test's runner and scorer
# with both reports, as the judge runs them, and nothing else: bench/bare_loop.c, one worker per
# job slot whose programs the runner keeps on the slot's core (HOURVANE_CORE), as the job's
# helper has them kept, starting each program as the helper does.
gcc -O2 -o "$work/bare_loop" "$here/bare_loop.c"
names=$(ls "$contest/contestants")

# Both checked before timing: every test judged and passed.
runs=$((contestants * 3 * tests))
# shellcheck disable=SC2086 # JUDGE_OPTIONS splits at blanks
"$judge" "$contest" --jobs "$((cores / 2 > 0 ? cores / 2 : 1))" --results "$work/check" \
    ${JUDGE_OPTIONS:-} > /dev/null
passed=$(grep -c ',passed,' "$work/check/results.csv" || true)
# shellcheck disable=SC2086 # the names and tasks split at their blanks
"$work/bare_loop" "$cores" "$runner" "$scorer" "$contest" "$memory/alone" "$tests" $tasks -- $names
alone_passed=$(cat "$memory"/alone/*/*.test | grep -c '^verdict:passed' || true)
if [ "$passed" -ne "$runs" ] || [ "$alone_passed" -ne "$runs" ]; then
    echo "the check runs passed $passed (judge) and $alone_passed (alone) of $runs tests" >&2
    exit 1
fi

alone_command="$work/bare_loop {jobs} $runner $scorer $contest $memory/alone-{jobs} $tests $tasks -- ${names//$'\n'/ }"
judge_command="$judge $contest --jobs {jobs} --results $work/results-{jobs} ${JUDGE_OPTIONS:-}"
# And the judge as it was before its jobs made the box's slowest pieces once (ANEW=0: not run).
commands=("$alone_command" "$judge_command")
if [ "${ANEW:-1}" != 0 ]; then
    commands+=("env HOURVANE_JUDGE_SLOT_PIECES=0 $judge $contest --jobs {jobs} --results $work/anew-{jobs} ${JUDGE_OPTIONS:-}")
fi
# Every run into fresh folders: none replaces the work folders of the run before it.
fresh="rm -rf $memory/alone-{jobs} $work/results-{jobs} $work/anew-{jobs}"
# ROUNDS hyperfine runs of one run per command each, so that every round times all the commands
# within a minute or two of each other (on a shared machine the load moves more than that
# between blocks of runs); with INTERLEAVE=0, one hyperfine run of ROUNDS runs per command.
if [ "${INTERLEAVE:-1}" != 0 ]; then
    for round in $(seq "$rounds"); do
        hyperfine -N --style basic --runs 1 --prepare "$fresh" --export-json "$work/cost-$round.json" \
            -L jobs "${jobs// /,}" "${commands[@]}" >&2
    done
else
    hyperfine -N --style basic --runs "$rounds" --prepare "$fresh" --export-json "$work/cost-1.json" \
        -L jobs "${jobs// /,}" "${commands[@]}" >&2
fi
[ -z "${KEEP_JSON:-}" ] || cp "$work"/cost-*.json "$KEEP_JSON/"

python3 - "$runs" "$cores" "$work"/cost-*.json <<'EOF'
import json, statistics, sys
runs, cores, paths = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
# Every run's wall time per --jobs and command, and per hyperfine run the ratio of its medians.
times, ratios = {}, {}
for path in paths:
    medians = {}
    for result in json.load(open(path))["results"]:
        kind = ("alone" if "bare_loop" in result["command"]
                else "anew" if "SLOT_PIECES=0" in result["command"] else "judge")
        jobs = int(result["parameters"]["jobs"])
        times.setdefault(jobs, {}).setdefault(kind, []).extend(result["times"])
        medians.setdefault(jobs, {})[kind] = result["median"]
    for jobs, pair in medians.items():
        ratios.setdefault(jobs, []).append(pair["judge"] / pair["alone"])
rounds = len(paths) > 1
kinds = [kind for kind in ("alone", "judge", "anew") if kind in times[min(times)]]
anew = "anew" in kinds
print(f"{runs} tests, {cores} cores; medians of {len(times[min(times)]['judge'])} runs of each"
      + (f", in {len(paths)} interleaved rounds" if rounds else "")
      + ("; anew: the judge with every piece of the box made for each run" if anew else ""))
print("| jobs | alone: ms per test | judge: ms per test | judge / alone |"
      + (" median of the rounds' judge / alone |" if rounds else "")
      + (" anew: ms per test | anew / alone |" if anew else "")
      + "".join(f" {kind}: runs/s (of linear) |" for kind in kinds))
print("|---:|---:|---:|---:|" + ("---:|" if rounds else "") + ("---:|---:|" if anew else "")
      + "---:|" * len(kinds))
rate = {jobs: {kind: runs / statistics.median(times[jobs][kind]) for kind in kinds}
        for jobs in times}
first = min(times)
for jobs in sorted(times):
    alone, judge = (statistics.median(times[jobs][kind]) for kind in ("alone", "judge"))
    line = (f"| {jobs} | {1000 * alone * jobs / runs:.2f} | {1000 * judge * jobs / runs:.2f} "
            f"| {judge / alone:.2f} |")
    line += f" {statistics.median(ratios[jobs]):.2f} |" if rounds else ""
    if anew:
        again = statistics.median(times[jobs]["anew"])
        line += f" {1000 * again * jobs / runs:.2f} | {again / alone:.2f} |"
    for kind in kinds:
        linear = rate[first][kind] / first * jobs
        line += f" {rate[jobs][kind]:.0f} ({rate[jobs][kind] / linear:.0%}) |"
    print(line)
print("goals: judge / alone at most 1.2; the judge at least 85% of linear at 15 jobs")
EOF
