#!/bin/bash
# The start-up of the whole box against its peers: Hourvane 10 /bin/true with the full box,
# the build before the box held the machine (the PID namespace alone; BEFORE, or built from
# commit BEFORE_COMMIT in a temporary folder), timeout 10 /bin/true, and the nearest trusted
# sandbox, bubblewrap, with the same pieces (every namespace, / read-only, the folder writable,
# a private /tmp, a /dev and /proc of its own). Then what each piece of the box costs on
# its own: a keeper made with it, that exits at once (bench/box_namespace_cost.c), alone and
# with one such maker per core at once (AT_ONCE, default the count of cores).
#
# Usage: bench/box_bench.sh [path/to/Hourvane]   (default: build/runner/Hourvane); as root,
# the judge's usual case (a judge who is not root gets the same box in a user namespace).
# Environment: RUNS (300 a round), ROUNDS (3), BEFORE=path/to/an/earlier/Hourvane, BEFORE_COMMIT (5e01b2b),
#   TEST_BUILD (default: build/tests/test_build/Hourvane, the tests' build of the runner, whose
#   HOURVANE_TEST_GROUP=none leaves the group out, for the pieces' table),
#   CPUS=n pins every command to those CPUs (taskset), KEEP_JSON=dir keeps hyperfine's export.
# Needs hyperfine, bubblewrap (tools/install_packages.sh --bench), gcc, git, cmake.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
runner=$(realpath "${1:-$here/../build/runner/Hourvane}")
runs=${RUNS:-300}
rounds=${ROUNDS:-3}
for tool in hyperfine bwrap timeout gcc; do
    command -v "$tool" > /dev/null || { echo "missing: $tool (tools/install_packages.sh --bench)" >&2; exit 1; }
done
[ -x "$runner" ] || { echo "no runner at $runner (build it first)" >&2; exit 1; }
pin=()
[ -z "${CPUS:-}" ] || pin=(taskset -c "$CPUS")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

before=${BEFORE:-}
if [ -z "$before" ]; then
    commit=${BEFORE_COMMIT:-5e01b2b}
    echo "building the runner of $commit in $work/before ..." >&2
    mkdir -p "$work/before"
    git -C "$here/.." archive "$commit" | tar -x -C "$work/before"
    cmake -S "$work/before" -B "$work/before/build" -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_TESTS=OFF > /dev/null
    cmake --build "$work/before/build" -j 8 --target Hourvane > /dev/null
    before=$work/before/build/runner/Hourvane
fi

mkdir -p "$work/run" "$work/hidden/contest" "$work/hidden/results"
chmod 1777 "$work/run"
cd "$work/run"
# The judge's path: the runner as hourvane-judge's job starts it as root (a numeric user of its
# own, a box that must be whole and hides the contest and the results, the job's limits and its
# report), the program kept on the job's core (HOURVANE_CORE: the second core this process may
# use); and, as the job ran it before, the runner pinned whole to that core.
judge_core=$(python3 -c 'import os; cores = sorted(os.sched_getaffinity(0)); print(cores[min(1, len(cores) - 1)])')
judge_path="env HOURVANE_USER=2100000777 HOURVANE_HIDE=$work/hidden/contest:$work/hidden/results"
judge_path+=" HOURVANE_REQUIRE_BOX=1 HOURVANE_PROCESSES=64 HOURVANE_OUTPUT=65536 HOURVANE_REPORT=$work/run/run.rep"
# And the judge's path as a job runs it now: with the pieces the job makes once for all its runs
# (a loopback-only network namespace handed down as descriptor 7, a group kept between runs).
slot_pieces="env HOURVANE_GROUP_NAME=hourvane-$$-0"
if [ "$(id -u)" = 0 ]; then
    unshare --net sh -c 'ip link set lo up && echo 1 > /proc/sys/net/ipv4/tcp_no_metrics_save && echo ready &&
        exec sleep 100000' > "$work/slot.ready" &
    holder=$!
    until [ -s "$work/slot.ready" ]; do sleep 0.05; done
    exec 7< "/proc/$holder/ns/net"
    kill "$holder"
    slot_pieces+=" HOURVANE_NETWORK_FD=7"
    joined=$($slot_pieces "$runner" 10 /bin/readlink /proc/self/ns/net)
    [ "$joined" = "$(readlink /proc/self/fd/7)" ] || { echo "the runner did not join the slot's namespace" >&2; exit 1; }
fi
trap 'rm -rf "$work"; find /sys/fs/cgroup -depth -type d -name "hourvane-$$-0" -exec rmdir {} + 2> /dev/null || true' EXIT
judge_slot_path="$slot_pieces ${judge_path#env } HOURVANE_CORE=$judge_core $runner 10 /bin/true"
judge_core_path="$judge_path HOURVANE_CORE=$judge_core $runner 10 /bin/true"
judge_path+=" taskset -c $judge_core $runner 10 /bin/true"
$judge_path
grep -qx 'status:OK' "$work/run/run.rep" || { echo "the judge's path did not run /bin/true" >&2; exit 1; }
for round in $(seq "$rounds"); do
    hyperfine -N -w 20 -r "$runs" --export-json "$work/startup-$round.json" \
        -n "Hourvane, whole box" "${pin[*]} $runner 10 /bin/true" \
        -n "Hourvane, the judge's path, pinned whole" "$judge_path" \
        -n "Hourvane, the judge's path" "$judge_core_path" \
        -n "Hourvane, the judge's path, slot's pieces" "$judge_slot_path" \
        -n "Hourvane, whole box, slot's pieces" "${pin[*]} $slot_pieces $runner 10 /bin/true" \
        -n "timeout, pinned as the judge's job" "taskset -c $judge_core timeout 10 /bin/true" \
        -n "Hourvane, before (PID namespace)" "${pin[*]} $before 10 /bin/true" \
        -n "timeout" "${pin[*]} timeout 10 /bin/true" \
        -n "bwrap" "${pin[*]} bwrap --unshare-all --die-with-parent --ro-bind / / --bind $PWD $PWD --tmpfs /tmp --dev /dev --proc /proc /bin/true" \
        > /dev/null
    [ -z "${KEEP_JSON:-}" ] || cp "$work/startup-$round.json" "$KEEP_JSON/"
done

python3 - "$work"/startup-*.json <<'PY'
import json, statistics, sys
rounds = [{r["command"]: r["median"] * 1000 for r in json.load(open(path))["results"]} for path in sys.argv[1:]]
def ms(name): return statistics.median(round_[name] for round_ in rounds)
box = ms("Hourvane, whole box")
print("Start-up, median of %d round medians (ms; each round one hyperfine run); the rounds:" % len(rounds))
for name in rounds[0]:
    print("  %-34s %6.2f   %s" % (name, ms(name), " ".join("%.2f" % round_[name] for round_ in rounds)))
print("  whole box / bwrap    %.2f  (goal <= 0.5)" % (box / ms("bwrap")))
print("  whole box / timeout  %.2f  (goal <= 1.5)" % (box / ms("timeout")))
print("  the judge's path pinned whole / timeout pinned as its job  %.2f"
      % (ms("Hourvane, the judge's path, pinned whole") / ms("timeout, pinned as the judge's job")))
print("  the judge's path / timeout pinned as its job  %.2f  (goal <= 1.25)"
      % (ms("Hourvane, the judge's path") / ms("timeout, pinned as the judge's job")))
print("  the judge's path with the slot's pieces / timeout pinned as its job  %.2f  (goal <= 1.25)"
      % (ms("Hourvane, the judge's path, slot's pieces") / ms("timeout, pinned as the judge's job")))
print("  whole box with the slot's pieces / timeout  %.2f" % (ms("Hourvane, whole box, slot's pieces") / ms("timeout")))
print("  whole box / before   %.2f" % (box / ms("Hourvane, before (PID namespace)")))
PY

# The pieces in the runner itself, each row started through env so that all pay its exec.
test_build=${TEST_BUILD:-$here/../build/tests/test_build/Hourvane}
pieces=(-n "whole box" "env A=1 $runner 10 /bin/true"
    -n "machine's network (HOURVANE_NETWORK=1)" "env HOURVANE_NETWORK=1 $runner 10 /bin/true")
if [ -x "$test_build" ]; then
    pieces+=(-n "no group" "env HOURVANE_TEST_GROUP=none $test_build 10 /bin/true"
        -n "no group, machine's network" "env HOURVANE_TEST_GROUP=none HOURVANE_NETWORK=1 $test_build 10 /bin/true")
fi
pieces+=(-n "before (PID namespace)" "env A=1 $before 10 /bin/true")
hyperfine -N -w 20 -r "$runs" --export-json "$work/pieces.json" "${pieces[@]}" > /dev/null
python3 - "$work/pieces.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
whole = results[0]["median"]
print("The runner's pieces, median (ms), through env:")
for result in results:
    print("  %-40s %6.2f  (%+.2f against the whole box)" % (result["command"], result["median"] * 1000,
          (result["median"] - whole) * 1000))
PY

gcc -O2 -o "$work/cost" "$here/box_namespace_cost.c"
# Alone, and with as many made at once as there are cores (one process per core, as the job
# slots of a judge on every core): the kernel makes some of them one at a time.
at_once=${AT_ONCE:-$(nproc)}
echo "What each piece costs: a keeper made with it and reaped (us a keeper, mean of 500 alone,"
echo "of 100 in each of $at_once processes at once):"
printf '  %-28s %9s %9s\n' "" alone "$at_once at once"
for pieces in "" pid "pid ipc" "pid mnt" "pid net" "pid net ipc mnt" group reuse; do
    # shellcheck disable=SC2086 # the pieces split at their spaces
    alone=$("${pin[@]}" "$work/cost" 500 $pieces)
    # shellcheck disable=SC2086
    together=$("$work/cost" 100 --at-once "$at_once" $pieces)
    case $pieces in
        "") name="fork alone" ;;
        group) name="v1 groups made, removed" ;;
        reuse) name="v1 groups made once" ;;
        *) name="namespaces: $pieces" ;;
    esac
    printf '  %-28s %9s %9s\n' "$name" "$alone" "$together"
done
