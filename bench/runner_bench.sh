#!/bin/bash
# Measures the runner against timeout: start-up on a no-op child, the wall time of a
# never-ending child under a 1-second limit (idle and with every core busy), the ticks logged
# for a 3-second sleeper, and the runner's peak memory while its child runs.
#
# Usage: bench/runner_bench.sh [path/to/Hourvane]   (default: build/runner/Hourvane)
# Environment: RUNS (default 200) for the start-up comparison, LIMIT_RUNS (10), SLEEP_RUNS (5);
#   CPUS=0,1 runs everything, the busy loops too, on those CPUs only (a two-core machine);
#   BEFORE=path/to/an/earlier/Hourvane puts an earlier build beside it in the start-up and
#   leftover runs; HELPER (default: build/tests/child_helper) leaves the 2000 processes.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
runner=$(realpath "${1:-$here/../build/runner/Hourvane}")
runs=${RUNS:-200}
limit_runs=${LIMIT_RUNS:-10}
sleep_runs=${SLEEP_RUNS:-5}

# With CPUS, every measured command and every busy loop is pinned to those CPUs.
pin=()
cores=$(nproc)
if [ -n "${CPUS:-}" ]; then
    pin=(taskset -c "$CPUS")
    cores=$(taskset -c "$CPUS" nproc)
fi

for tool in hyperfine timeout python3; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$runner" ] || { echo "no runner at $runner (build it first)" >&2; exit 1; }

work=$(mktemp -d)
busy_pids=()
cleanup() {
    for pid in "${busy_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
printf '#!/bin/sh\nwhile :; do :; done\n' > forever
chmod 755 forever

# The ideal wall time of a 1-second limit: 18 ticks allowed, the child ends at tick 19.
ideal=$(python3 -c 'print(f"{19 * 65536 / 1193182:.4f}")')

before=()
[ -n "${BEFORE:-}" ] && before=("${pin[*]} $(realpath "$BEFORE") 10 /bin/true")
echo "== start-up: Hourvane 10 /bin/true against timeout 10 /bin/true${BEFORE:+ and the earlier build} ($runs runs)"
# The runner alone (banner only) is the start and exit that every figure below includes.
hyperfine -N --warmup 20 --runs "$runs" --export-json startup.json \
    "${pin[*]} $runner 10 /bin/true" "${pin[*]} timeout 10 /bin/true" "${pin[*]} $runner alone" "${before[@]}"
python3 - startup.json <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
runner, timeout, alone = (r["median"] for r in results[:3])
print(f"median: Hourvane {runner * 1e3:.3f} ms, timeout {timeout * 1e3:.3f} ms, ratio {runner / timeout:.2f}; "
      f"Hourvane's own start and exit {alone * 1e3:.3f} ms")
if len(results) > 3:
    earlier = results[3]["median"]
    print(f"median of the earlier build {earlier * 1e3:.3f} ms; this build / earlier {runner / earlier:.2f}")
PY

helper=${HELPER:-$here/../build/tests/child_helper}
if [ -x "$helper" ]; then
    helper=$(realpath "$helper")
    echo
    echo "== a child that leaves 2000 sleeping processes and ends after 0.15 s, under Hourvane 10 (5 runs)"
    leftovers=("${pin[*]} $runner 10 $helper leave 2000 sleep 150 exit 0")
    [ -n "${BEFORE:-}" ] && leftovers+=("${pin[*]} $(realpath "$BEFORE") 10 $helper leave 2000 sleep 150 exit 0")
    rm -f Hourvane.Txt
    hyperfine -N --runs 5 --export-json leftovers.json "${leftovers[@]}"
    python3 - leftovers.json <<'PY'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print(f"median wall {result['median']:.3f} s, worst {result['max']:.3f} s: {result['command'].split()[0]}")
PY
    echo "logged ticks: $(tr -d '\r' < Hourvane.Txt | tr '\n' ' ')"
    rm -f Hourvane.Txt
fi

limit_run() {
    local label=$1
    echo
    echo "== never-ending child under Hourvane 1, $label ($limit_runs runs; ideal $ideal s)"
    hyperfine -N --runs "$limit_runs" --export-json "limit-$label.json" "${pin[*]} $runner 1 ./forever"
    python3 - "limit-$label.json" "$ideal" <<'PY'
import json, sys
times = json.load(open(sys.argv[1]))["results"][0]["times"]
ideal = float(sys.argv[2])
late = sorted((t - ideal) * 1e3 for t in times)
print(f"past the deadline of tick 19: median {late[len(late) // 2]:.2f} ms, worst {late[-1]:.2f} ms, best {late[0]:.2f} ms")
PY
    local ticks
    ticks=$(tr -d '\r' < Hourvane.Txt | sort -u | tr '\n' ' ')
    echo "logged ticks (distinct): $ticks"
    rm -f Hourvane.Txt
}
rm -f Hourvane.Txt
limit_run idle
for _ in $(seq "$cores"); do
    "${pin[@]}" sh -c 'while :; do :; done' &
    busy_pids+=($!)
done
limit_run "all $cores cores busy"
for pid in "${busy_pids[@]}"; do kill "$pid"; done
busy_pids=()

echo
echo "== a child sleeping 3.000 s: logged ticks against 3.000 * 18.2065 = 54.62 ($sleep_runs runs)"
rm -f Hourvane.Txt
for _ in $(seq "$sleep_runs"); do "$runner" 10 /bin/sleep 3; done
echo "logged: $(tr -d '\r' < Hourvane.Txt | tr '\n' ' ')"

# The resident memory of the runner process itself while its child sleeps: VmHWM, the peak.
peak_kib() {
    "$@" &
    local pid=$!
    sleep 0.5
    local peak
    peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
    wait "$pid" || true
    echo "$peak"
}
echo
echo "== peak memory of the runner while the child runs (VmHWM of its own process, KiB)"
echo "Hourvane: $(peak_kib "$runner" 10 /bin/sleep 1) KiB"
echo "timeout:  $(peak_kib timeout 10 /bin/sleep 1) KiB"
