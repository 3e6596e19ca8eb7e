#!/bin/sh
# Judges the example contest end to end: for every task and test, Hourvane runs the
# contestant's program under the task's time limit, then scorer judges its output. A program
# that did not end by itself with status 0 in time (its run report says so) has its output
# removed first, so the test scores 0. Prints one line per test from the two reports, then the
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

# report_value KEY FILE: the value of KEY in a report of "key:value" lines.
report_value() {
    sed -n "s/^$1://p" "$2"
}

# What the scorer made of the test, from its report (printf, not echo: the values hold
# backslashes).
judged() {
    verdict=$(report_value verdict test.rep)
    mark=$(report_value mark test.rep)
    if [ "$verdict" = failed ] && [ -n "$(report_value line test.rep)" ]; then
        printf 'failed at line %s column %s: expected "%s" found "%s"\n' "$(report_value line test.rep)" \
            "$(report_value column test.rep)" "$(report_value expected test.rep)" "$(report_value found test.rep)"
    elif [ "$verdict" = failed ]; then
        printf 'failed, mark %s: claimed %s, allocation worth %s, reference %s\n' "$mark" \
            "$(report_value claimed test.rep)" "$(report_value allocation-value test.rep)" \
            "$(report_value reference test.rep)"
    elif [ "$verdict" = missing-output ]; then
        printf 'no output, mark %s\n' "$mark"
    else
        printf '%s, mark %s (%s ticks)\n' "$verdict" "$mark" "$(report_value ticks run.rep)"
    fi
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
        HOURVANE_REPORT=run.rep PREPARED="$contest/outputs/$task" \
            "$HOURVANE" "$seconds" "$contest/contestant/$task.sh" "$test" || status=$?
        [ "$status" -eq 0 ] || fail "Hourvane ended with status $status on $task test $test"
        run_status=$(report_value status run.rep)
        # An answer written before a time-out or a crash earns nothing.
        [ "$run_status" = OK ] || rm -f "$task.res"
        status=0
        SCORER_REPORT=test.rep TASK=$task NO=$test MARK=$mark RES="$contest/answers" "$SCORER" || status=$?
        [ "$status" -eq 0 ] || fail "scorer ended with status $status on $task test $test"
        if [ "$run_status" = OK ]; then
            outcome=$(judged)
        else
            outcome="$(report_value message run.rep) ($(report_value ticks run.rep) ticks)"
        fi
        printf '%s test %s: %s\n' "$task" "$test" "$outcome"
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
