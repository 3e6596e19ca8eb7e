#!/bin/sh
# The ssh that hourvane-judge hands GNU parallel (as PARALLEL_SSH): the judge's own command
# ($HOURVANE_JUDGE_SSH: PARALLEL_SSH as the judge set it, else ssh), one word per blank, as
# parallel splits it.
#
# parallel shares one session per machine (--controlmaster, its -S and -M): a connection made
# before that session is up waits for it, a few seconds at most, so that the first moments of a
# run do not open a connection per transfer at once (an sshd turns away what passes its
# MaxStartups). A connection that ssh could not make (status 255) is tried twice more, a second
# and then two apart; what still fails, parallel tries again as a job on another login. The
# jobs themselves never end with 255.

# The folder of the shared session's socket, unless this is the session itself.
control_folder=
previous=
for word in "$@"; do
    case $previous in -S) control_folder=${word%/*} ;; esac
    case $word in -M*) control_folder= ; break ;; esac
    previous=$word
done

session_is_up() {
    for socket in "$control_folder"/*; do
        [ -S "$socket" ] && return 0
    done
    return 1
}

if [ -n "$control_folder" ] && [ -d "$control_folder" ]; then
    waited=0
    while ! session_is_up && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
fi

tries=1
while :; do
    # shellcheck disable=SC2086 # the command splits at its blanks
    ${HOURVANE_JUDGE_SSH:-ssh} "$@"
    status=$?
    [ "$status" -eq 255 ] && [ "$tries" -lt 3 ] || exit "$status"
    sleep "$tries"
    tries=$((tries + 1))
done
