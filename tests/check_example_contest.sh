#!/bin/sh
# Judges the bundled example contest with the built programs and checks the final scoreboard
# and the run log line of every test.
# Usage: check_example_contest.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
output=$(sh "$here/../examples/contest/judge.sh" "$1")
echo "$output"
scoreboard=$(echo "$output" | sed -n '/^Scoreboard (TEMP):$/,/^$/p' | sed '1d;$d')
expected='4 2 4
(1+1)+(1+0)+(0+1)+(0+0)
1+1+0
2+0+0+0+2'
if [ "$scoreboard" != "$expected" ]; then
    echo "check_example_contest.sh: the scoreboard differs from the expected one" >&2
    exit 1
fi
# The too slow program of "edge" test 2 is killed at its limit of 1 s: 18 ticks.
echo "$output" | grep -qx 'edge    test 2: 18 ticks' || { echo "edge test 2 was not cut at 18 ticks" >&2; exit 1; }
log_lines=$(echo "$output" | sed -n '/^Run log/,$p' | sed '1d' | wc -l)
[ "$log_lines" -eq 12 ] || { echo "the run log has $log_lines lines, not 12" >&2; exit 1; }
