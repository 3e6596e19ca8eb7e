#!/bin/sh
# Judges the example contest's mixed contestant with hourvane-judge, whose job runs every test
# as any contest is judged: Hourvane runs the program under the task's time limit, scorer
# judges its output (removed first unless the program ended by itself with status 0 in time).
# Prints one line per test from the two reports, then the final scoreboard (TEMP) and the run
# log (Hourvane.Txt).
#
# Usage: judge.sh [BUILD_DIR]
#   The programs are BUILD_DIR/runner/Hourvane and BUILD_DIR/scorer, or those named by the
#   environment variables HOURVANE and SCORER, or else the installed ones on PATH; the judge's
#   helpers those of BUILD_DIR/judge/libexec (or HOURVANE_JUDGE_LIBEXEC).
# Exits non-zero when hourvane-judge did not judge every test, or when a process left behind
# by a contestant's program survived its run.
set -eu

contest=$(cd "$(dirname "$0")" && pwd)
judge=$contest/../../judge/hourvane-judge
[ -x "$judge" ] || judge=hourvane-judge
if [ $# -ge 1 ]; then
    build=$(cd "$1" && pwd)
    : "${HOURVANE:=$build/runner/Hourvane}"
    : "${SCORER:=$build/scorer}"
    # The judge's own helpers, as the build keeps them.
    : "${HOURVANE_JUDGE_LIBEXEC:=$build/judge/libexec}"
    export HOURVANE_JUDGE_LIBEXEC
fi
: "${HOURVANE:=$(command -v Hourvane || true)}"
: "${SCORER:=$(command -v scorer || true)}"
for program in "$HOURVANE" "$SCORER"; do
    if [ ! -x "$program" ]; then
        echo "judge.sh: no such program: '$program' (give the build directory)" >&2
        exit 2
    fi
done
export HOURVANE SCORER

# The results in a temporary folder; the run folders where the programs may reach them (the
# box gives each program a /tmp of its own), in a folder of this script's own.
folder=$(mktemp -d "${TMPDIR:-/tmp}/contest.XXXXXX")
runs=$(mktemp -d /var/tmp/hourvane-example.XXXXXX)
trap 'rm -rf "$folder" "$runs"' EXIT
chmod 711 "$runs"
results=$folder/results
HOURVANE_JUDGE_RUNS=$runs "$judge" "$contest" --contestants mixed --jobs 1 --results "$results" > /dev/null
work=$results/work/mixed

# report_value KEY FILE: the value of KEY in a report of "key:value" lines.
report_value() {
    sed -n "s/^$1://p" "$2"
}

# What the scorer made of the test, from its report (printf, not echo: the values hold
# backslashes).
judged() { # TEST_REPORT RUN_REPORT
    verdict=$(report_value verdict "$1")
    mark=$(report_value mark "$1")
    if [ "$verdict" = failed ] && [ -n "$(report_value line "$1")" ]; then
        printf 'failed at line %s column %s: expected "%s" found "%s"\n' "$(report_value line "$1")" \
            "$(report_value column "$1")" "$(report_value expected "$1")" "$(report_value found "$1")"
    elif [ "$verdict" = failed ]; then
        printf 'failed, mark %s: claimed %s, allocation worth %s, reference %s\n' "$mark" \
            "$(report_value claimed "$1")" "$(report_value allocation-value "$1")" \
            "$(report_value reference "$1")"
    elif [ "$verdict" = missing-output ]; then
        printf 'no output, mark %s\n' "$mark"
    else
        printf '%s, mark %s (%s ticks)\n' "$verdict" "$mark" "$(report_value ticks "$2")"
    fi
}

while read -r task _; do
    test=1
    while [ -f "$work/reports/$task.$test.run" ]; do
        run=$work/reports/$task.$test.run
        if [ "$(report_value status "$run")" = OK ]; then
            outcome=$(judged "$work/reports/$task.$test.test" "$run")
        else
            outcome="$(report_value message "$run") ($(report_value ticks "$run") ticks)"
        fi
        printf '%s test %s: %s\n' "$task" "$test" "$outcome"
        test=$((test + 1))
    done
done < "$contest/tasks"

# The helper that a contestant's program left running must not have outlived its run. It
# carries its run folder, made in this script's own folder, in its command line.
if pgrep -f "^sh -c .* $runs/.*/edge-helper\$" >/dev/null; then
    pkill -f "^sh -c .* $runs/.*/edge-helper\$" || true
    echo "judge.sh: a process left behind by a contestant's program survived its run" >&2
    exit 1
fi

echo
echo "Scoreboard (TEMP):"
tr -d '\r' < "$work/TEMP"
echo
echo "Run log (Hourvane.Txt, ticks of 1/18.2 s):"
tr -d '\r' < "$work/Hourvane.Txt"
