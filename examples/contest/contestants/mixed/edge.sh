#!/bin/sh
# Contestant's program for "edge": prints the largest number in edge.in. It goes wrong at the
# edges: a 0 makes it wait forever, a negative number crashes it, an empty input makes it end
# without an answer, and a long input makes it start a helper that it never stops. After its
# answer is written, a number above 99 makes it go on forever, and a number given twice
# crashes it.
numbers=$(tr -d '\r' < edge.in)
[ -n "$numbers" ] || exit 0
count=0
largest=
for number in $numbers; do
    case $number in
        0) while :; do :; done ;;
        -*) kill -SEGV $$ ;;
    esac
    count=$((count + 1))
    if [ -z "$largest" ] || [ "$number" -gt "$largest" ]; then
        largest=$number
    fi
done
if [ "$count" -gt 5 ]; then
    # Named after the working directory, so that the judge can find it.
    sh -c 'while :; do sleep 1; done' "$PWD/edge-helper" &
fi
printf '%s\r\n' "$largest" > edge.res
if [ "$largest" -gt 99 ]; then
    while :; do :; done
fi
# shellcheck disable=SC2086 # one number a line
if [ -n "$(printf '%s\n' $numbers | sort | uniq -d)" ]; then
    kill -SEGV $$
fi
