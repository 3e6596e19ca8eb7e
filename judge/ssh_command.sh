#!/bin/sh
# The ssh that hourvane-judge hands GNU parallel (as PARALLEL_SSH): the judge's own command
# ($HOURVANE_JUDGE_SSH: PARALLEL_SSH as the judge set it, else ssh), one word per blank, as
# parallel splits it.
#
# parallel shares one session per machine (--controlmaster, its -S and -M): a connection made
# before that session is up waits for it, up to HOURVANE_JUDGE_SSH_WAIT seconds (20), so that the
# first moments of a run do not open a connection per transfer at once (an sshd turns away what
# passes its MaxStartups, and on a loaded machine the session takes seconds to come up). It stops
# waiting when the session's own connection has failed for good. A connection that ssh could not
# make (status 255: refused, or reset by an sshd that had too many at once) is tried again, up to
# HOURVANE_JUDGE_SSH_TRIES times in all (5), after a pause that doubles from one try to the next
# (half a second to one second first, then one to two, two to four...), drawn at random within
# its range so that connections turned away together do not all come back together. What still
# fails, parallel tries again as a job on another login. The jobs themselves never end with 255.

# The folder of the shared session's socket, and whether this is the session itself.
control_folder=
previous=
session=
for word in "$@"; do
    case $previous in -S) control_folder=${word%/*} ;; esac
    case $word in -M*) session=1 ;; esac
    previous=$word
done
# Left in the socket's folder by the session's connection once it has failed for good.
down_mark=$control_folder/.hourvane-judge-session-down

session_is_up() {
    for socket in "$control_folder"/*; do
        [ -S "$socket" ] && return 0
    done
    return 1
}

if [ -z "$session" ] && [ -n "$control_folder" ] && [ -d "$control_folder" ]; then
    waited=0
    limit=$((${HOURVANE_JUDGE_SSH_WAIT:-20} * 10))
    while ! session_is_up && [ ! -e "$down_mark" ] && [ "$waited" -lt "$limit" ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
fi

# A number of milliseconds drawn at random from FIRST up to twice FIRST.
pause_ms() { # FIRST
    draw=$(od -An -N2 -tu2 /dev/urandom 2>/dev/null | tr -d ' ')
    case $draw in '' | *[!0-9]*) draw=$$ ;; esac
    echo $(($1 + draw % ($1 + 1)))
}

tries=1
pause=500
most=${HOURVANE_JUDGE_SSH_TRIES:-5}
while :; do
    # shellcheck disable=SC2086 # the command splits at its blanks
    ${HOURVANE_JUDGE_SSH:-ssh} "$@"
    status=$?
    if [ "$status" -ne 255 ] || [ "$tries" -ge "$most" ]; then
        # The session gave up: the connections waiting for it go on their own at once.
        [ "$status" -ne 255 ] || [ -z "$session" ] || [ ! -d "$control_folder" ] || : > "$down_mark"
        exit "$status"
    fi
    wait_ms=$(pause_ms "$pause")
    sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
    tries=$((tries + 1))
    pause=$((pause * 2))
done
