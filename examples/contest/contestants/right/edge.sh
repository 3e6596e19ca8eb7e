#!/bin/sh
# Contestant's program for "edge": prints the largest number in edge.in, 0 for none.
largest=
for number in $(tr -d '\r' < edge.in); do
    if [ -z "$largest" ] || [ "$number" -gt "$largest" ]; then
        largest=$number
    fi
done
printf '%s\r\n' "${largest:-0}" > edge.res
