#!/bin/sh
# Judges the example contest end to end: for every task and test, Hourvane runs the
# contestant's program under the task's time limit, then scorer judges its output. Prints the
# final scoreboard (TEMP) and the run log (Hourvane.Txt).
#
# Usage: judge.sh [BUILD_DIR]
#   The programs are BUILD_DIR/runner/Hourvane and BUILD_DIR/scorer, or those named by the
#   environment variables HOURVANE and SCORER, or else the installed ones on PATH.
# Exits non-zero when a program fails in a way a judged run never should.
set -eu

contest=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 1 ]; then
    build=$(cd "$1" && pwd)
    : "${HOURVANE:=$build/runner/Hourvane}"
    : "${SCORER:=$build/scorer}"
fi
: "${HOURVANE:=$(command -v Hourvane || true)}"
: "${SCORER:=$(command -v scorer || true)}"
for program in "$HOURVANE" "$SCORER"; do
    if [ ! -x "$program" ]; then
        echo "judge.sh: no such program: '$program' (give the build directory)" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/contest.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$contest/PROFIT.DAT" "$work/"
cd "$work"

fail() {
    echo "judge.sh: $*" >&2
    exit 1
}

# judge TASK SECONDS MARK: every test that has an answer file, in order.
judge() {
    task=$1 seconds=$2 mark=$3
    test=1
    while [ -f "$contest/answers/$task.r$test" ]; do
        rm -f "$task.res" "$task.in"
        if [ -f "$contest/inputs/$task.i$test" ]; then
            cp "$contest/inputs/$task.i$test" "$task.in"
        fi
        status=0
        PREPARED="$contest/outputs/$task" "$HOURVANE" "$seconds" "$contest/contestant/$task.sh" "$test" || status=$?
        [ "$status" -eq 0 ] || fail "Hourvane ended with status $status on $task test $test"
        status=0
        TASK=$task NO=$test MARK=$mark RES="$contest/answers" "$SCORER" || status=$?
        [ "$status" -eq 0 ] || fail "scorer ended with status $status on $task test $test"
        printf '%-7s test %s: %s ticks\n' "$task" "$test" "$(tail -n 1 Hourvane.Txt | tr -d '\r')"
        test=$((test + 1))
    done
}

judge profit 2 1
judge easy 1 1
judge edge 1 2

# The helper that a contestant's program left running must not have outlived its run. It
# carries this working directory in its command line (process ids inside the program's box are
# not those seen here). The bracket keeps grep from finding itself.
for cmdline in /proc/[0-9]*/cmdline; do
    if tr '\0' ' ' < "$cmdline" 2>/dev/null | grep -q "$work/edge-helpe[r]"; then
        pid=${cmdline#/proc/}
        kill "${pid%/cmdline}" 2>/dev/null || true
        fail "a process left behind by a contestant's program survived its run"
    fi
done

echo
echo "Scoreboard (TEMP):"
tr -d '\r' < TEMP
echo
echo "Run log (Hourvane.Txt, ticks of 1/18.2 s):"
tr -d '\r' < Hourvane.Txt
