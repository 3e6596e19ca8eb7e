#!/bin/bash
# Measures the box's group: what its set-up and removal add to a run (hyperfine, a no-op child
# with and without a group, and with both limits written), and how late a program of 2048 busy
# threads pinned on the runner's core is ended at a 1-second limit, against one thread: as root
# (the real-time policy), and as a runner that is not root, without a terminal (the program's
# own session), on a terminal (its session shared) and with an rtprio limit of 1.
#
# Usage: bench/group_bench.sh [path/to/Hourvane]   (default: build/runner/Hourvane)
# Environment: RUNS (default 300) for the start-up comparison, KILL_RUNS (20) for the kill;
#   KILL_ONLY=1 leaves out the start-up comparison;
#   CORE=n the core the kill runs are pinned to (default: the last one this shell may use);
#   BEFORE=path/to/an/earlier/Hourvane puts an earlier build beside it in the kill runs (as
#   root and not root);
#   HELPER (default: build/tests/child_helper) starts the threads; TEST_RUNNER (default:
#   build/tests/test_build/Hourvane) is the tests' build, which reads HOURVANE_TEST_GROUP, for
#   the rows without a group.
# Run it as root: the groups, the real-time policy and the second user need it.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
runner=$(realpath "${1:-$here/../build/runner/Hourvane}")
helper=$(realpath "${HELPER:-$here/../build/tests/child_helper}")
test_runner=$(realpath "${TEST_RUNNER:-$here/../build/tests/test_build/Hourvane}")
runs=${RUNS:-300}
kill_runs=${KILL_RUNS:-20}
core=${CORE:-$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')}

for tool in hyperfine taskset python3; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$runner" ] || { echo "no runner at $runner (build it first)" >&2; exit 1; }
[ -x "$helper" ] || { echo "no helper at $helper (build it first)" >&2; exit 1; }
[ -x "$test_runner" ] || { echo "no tests' build of the runner at $test_runner (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 1777 "$work"
cd "$work"

# Which group a run gets here, from its report.
HOURVANE_REPORT=probe.rep HOURVANE_MEMORY=65536 "$runner" 10 /bin/true > /dev/null
echo "== this machine: memory-limit:$(sed -n 's/^memory-limit://p' probe.rep) ($(uname -r))"

if [ -z "${KILL_ONLY:-}" ]; then
echo "== set-up and removal of the group: the tests' build, Hourvane 10 /bin/true ($runs runs each)"
hyperfine -N --warmup 20 --runs "$runs" --export-json group.json \
    -n 'no group' "env HOURVANE_TEST_GROUP=none $test_runner 10 /bin/true" \
    -n 'group' "env $test_runner 10 /bin/true" \
    -n 'group, both limits' "env HOURVANE_MEMORY=65536 HOURVANE_PROCESSES=32 $test_runner 10 /bin/true" \
    > /dev/null
python3 - group.json <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
names = ["no group", "group", "group, both limits"]
for name, result in zip(names, results):
    print(f"  {name:<20s} median {result['median'] * 1000:7.3f} ms  (+{(result['median'] - base) * 1000:6.3f} ms)")
EOF
fi

# The ideal wall time of a 1-second limit: 18 ticks allowed, the program ends at tick 19.
ideal=$(python3 -c 'print(f"{19 * 65536 / 1193182:.4f}")')
kill_runs_of() {  # label, runner, threads, [wrapper...]
    local label=$1 binary=$2 threads=$3
    shift 3
    local late=()
    for _ in $(seq "$kill_runs"); do
        # A folder of its own, writable by a runner that is not root: its run log is its own.
        local folder
        folder=$(mktemp -d "$work/kill.XXXXXX")
        chmod 1777 "$folder"
        (cd "$folder" && HOURVANE_REPORT=kill.rep "$@" taskset -c "$core" "$binary" 1 "$helper" threads "$threads" > /dev/null 2>&1) || true
        late+=("$(sed -n 's/^time-wall://p' "$folder/kill.rep") $(sed -n 's/^time://p' "$folder/kill.rep") $(sed -n 's/^max-rss://p' "$folder/kill.rep")")
    done
    printf '%s\n' "${late[@]}" | python3 -c '
import sys
label, ideal = sys.argv[1], float(sys.argv[2])
rows = [line.split() for line in sys.stdin if line.strip()]
late = sorted((float(row[0]) - ideal) * 1000 for row in rows)
zero = sum(1 for row in rows if float(row[1]) == 0 or int(row[2]) == 0)
print(f"  {label:<44s} late: median {late[len(late) // 2]:7.1f} ms, worst {late[-1]:7.1f} ms; time or max-rss 0: {zero} of {len(rows)}")
' "$label" "$ideal"
}

echo "== kill at a 1-second limit on core $core: time-wall minus $ideal s ($kill_runs runs each)"
kill_runs_of "1 thread" "$runner" 0
kill_runs_of "2048 threads" "$runner" 2047
kill_runs_of "2048 threads, no group" "$test_runner" 2047 env HOURVANE_TEST_GROUP=none
not_root=()
if command -v setpriv > /dev/null && [ "$(id -u)" -eq 0 ]; then
    not_root=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [ ${#not_root[@]} -gt 0 ]; then
    # Not root: no real-time policy, short slices only (and a user namespace for the box).
    kill_runs_of "2048 threads, runner not root" "$runner" 2047 "${not_root[@]}"
    # A controlling terminal of its own (script's pseudo-terminal): the program shares the
    # runner's session, and with it the runner's scheduling entity.
    if command -v script > /dev/null; then
        kill_runs_of "2048 threads, not root, on a terminal" "$runner" 2047 \
            "$here/group_bench_on_terminal.sh" "${not_root[@]}"
    fi
    # Given an rtprio limit of 1, the runner and the keeper take the real-time policy.
    if prlimit --rtprio=1:1 true 2> /dev/null; then
        kill_runs_of "2048 threads, not root, rtprio 1" "$runner" 2047 prlimit --rtprio=1:1 "${not_root[@]}"
        kill_runs_of "2048 threads, not root, rtprio 1, on a terminal" "$runner" 2047 \
            prlimit --rtprio=1:1 "$here/group_bench_on_terminal.sh" "${not_root[@]}"
    else
        echo "  (no rtprio limit of 1 can be given here: raising a hard limit needs CAP_SYS_RESOURCE)"
    fi
fi
if [ -n "${BEFORE:-}" ]; then
    kill_runs_of "1 thread, earlier build" "$(realpath "$BEFORE")" 0
    kill_runs_of "2048 threads, earlier build" "$(realpath "$BEFORE")" 2047
    if [ ${#not_root[@]} -gt 0 ]; then
        kill_runs_of "2048 threads, earlier build, runner not root" "$(realpath "$BEFORE")" 2047 "${not_root[@]}"
    fi
fi
