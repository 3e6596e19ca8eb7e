#!/bin/sh
# The ssh that hourvane-judge hands GNU parallel (as PARALLEL_SSH): the judge's own command
# ($HOURVANE_JUDGE_SSH: PARALLEL_SSH as the judge set it, else ssh), one word per blank, as
# parallel splits it. A connection that ssh could not make (status 255: an sshd that turned it
# away while it had many new ones to serve, a network that dropped it) is tried twice more, a
# second and then two apart; what still fails, parallel tries again as a job on another login.
# The jobs themselves never end with 255.
tries=1
while :; do
    # shellcheck disable=SC2086 # the command splits at its blanks
    ${HOURVANE_JUDGE_SSH:-ssh} "$@"
    status=$?
    [ "$status" -eq 255 ] && [ "$tries" -lt 3 ] || exit "$status"
    sleep "$tries"
    tries=$((tries + 1))
done
