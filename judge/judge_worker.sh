#!/bin/sh
# One of the GNU parallel jobs that judge the contestants on this machine: one per job slot,
# each judging contestant after contestant by its job (judge_contestant.sh) until none is left.
# A job per contestant would make parallel start every one of them anew and notice each end
# late (it sleeps between its checks while the slots are empty); a worker pays that once.
#
# Usage: judge_worker.sh CONTEST STAGE WORKER SLOT TASKS
#   CONTEST   the contest folder (its contestants/ hold the programs)
#   STAGE     hourvane-judge's stage: contestants (one name per line, line N+1 the contestant
#             numbered N), work/N (the job's work folder), claims/N (below)
#   WORKER    this worker's number, for the claims
#   SLOT      GNU parallel's job slot, handed to every job
#   TASKS     the job tasks file (hourvane_judge/job_tasks.py), handed to every job
# The work folders are made in $HOURVANE_JUDGE_WORK_ROOT (a folder of hourvane-judge's own, on a
# tmpfs), else in STAGE/work.
# A contestant is taken by making its claim file anew (no other worker can make it too); the
# claim holds WORKER, then WORKER and the job's exit status once the job has ended ("stopped"
# for a job that a signal to this worker ended).
set -u
contest=$1 stage=$2 worker=$3 slot=$4
shift 4
job=${0%/*}/judge_contestant.sh
case $job in
    /*) ;;
    *) job=$PWD/$job ;;
esac

current=
stop_asked=
# A signal ends this worker's judging: the job in progress ends with it (it ends its run), and no
# other contestant is taken.
# shellcheck disable=SC2317 # reached through the trap below
end_judging() {
    stop_asked=1
    [ -z "$current" ] || kill -TERM "$current" 2>/dev/null
}
trap end_judging INT TERM HUP

number=0
while [ -z "$stop_asked" ] && IFS= read -r name; do
    claim=$stage/claims/$number
    # The claim is made with O_EXCL: only one worker judges a contestant.
    if (set -C && echo "$worker" > "$claim") 2>/dev/null; then
        sh "$job" "$contest" "$contest/contestants/$name" "${HOURVANE_JUDGE_WORK_ROOT:-$stage/work}/$number" "$name" "$slot" "$@" < /dev/null &
        current=$!
        status=0
        wait "$current" || status=$?
        if [ -n "$stop_asked" ]; then
            # The signal cut the wait short: the job ends by it, and is waited for again.
            status=0
            wait "$current" || status=$?
        fi
        current=
        # A job ended by the signal is not a job that failed: it was stopped.
        [ -z "$stop_asked" ] || status=stopped
        echo "$worker $status" >| "$claim"
    fi
    number=$((number + 1))
done < "$stage/contestants"
[ -z "$stop_asked" ] || exit 143
exit 0
