#!/bin/sh
# Judges the bundled example contest with the built programs and checks the final scoreboard
# and the run log line of every test.
# Usage: check_example_contest.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
output=$(sh "$here/../../examples/contest/judge.sh" "$1")
printf "%s\n" "$output"
scoreboard=$(printf "%s\n" "$output" | sed -n '/^Scoreboard (TEMP):$/,/^$/p' | sed '1d;$d')
expected='4 2 4
(1+1)+(1+0)+(0+1)+(0+0)
1+1+0
2+0+0+0+2+0+0'
if [ "$scoreboard" != "$expected" ]; then
    echo "check_example_contest.sh: the scoreboard differs from the expected one" >&2
    exit 1
fi
# The lines of the two reports: the too slow program of "edge" test 2 is killed at its limit of
# 1 s (18 ticks); tests 6 and 7 wrote the right answer, then ran out of time or crashed.
for line in 'edge test 2: Time limit exceeded (18 ticks)' \
    'easy test 3: failed at line 1 column 1: expected "6\\r\\n" found "12\\r\\n"' \
    'edge test 6: Time limit exceeded (18 ticks)' \
    'edge test 7: Caught fatal signal 11 (Segmentation fault)\( (memory limit of 262144 KiB in force)\)\{0,1\} ([0-9]* ticks)'; do
    printf "%s\n" "$output" | grep -qx "$line" || { echo "no line: $line" >&2; exit 1; }
done
log_lines=$(printf "%s\n" "$output" | sed -n '/^Run log/,$p' | sed '1d' | wc -l)
[ "$log_lines" -eq 14 ] || { echo "the run log has $log_lines lines, not 14" >&2; exit 1; }
