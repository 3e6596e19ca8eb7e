#!/bin/sh
# One contestant's judging, the job that hourvane-judge hands to GNU parallel: every task and
# test in order. The program runs in a run folder of its own, which holds nothing of the
# judge's that it could change to its profit; the scoreboard, the run log and the reports of
# every test, and its output and standard error in outputs/, are kept in the work folder,
# which the program cannot reach. Every test is judged by the job's helper hourvane-judge-tests,
# which starts only the runner, the scorer and a task's checker per test; it also pins the job
# to a core and lays out the run folder, file work that would cost this shell a row of small
# programs per contestant. One line on standard output when the contestant is judged.
#
# Usage: judge_contestant.sh CONTEST PROGRAMS WORK NAME SLOT TASKS
#   CONTEST   the folder of answers/ and inputs/
#   PROGRAMS  the contestant's programs
#   WORK      the work folder to make: TEMP, Hourvane.Txt, reports/TASK.TEST.{run,test}
#   NAME      the contestant, for the words only
#   SLOT      GNU parallel's job slot: the first core, and the first user, this job tries
#   TASKS     the job tasks file: a KEY VALUE per line, a block per task from its "task NAME"
#             line (hourvane_judge/job_tasks.py says it whole); the helper reads it, this
#             shell only counts the tests
# Runs $HOURVANE and $SCORER (default: Hourvane and scorer on PATH). When a test cannot be
# judged, the reason goes into WORK/not-judged and the job ends with 0: hourvane-judge reads
# it. The job ends with 1 only when it cannot even say so there (and says it on stderr).
#
# Whom the programs run as (hourvane-judge sets these):
#   HOURVANE_JUDGE_AS_JUDGE=1   as the judge itself, no box asked for
#   HOURVANE_JUDGE_USERS=U...   (root) as one of these users, one per job at once
#   otherwise, as root          as a numeric id of its own from HOURVANE_JUDGE_IDS
#                               (FIRST-LAST, default 2100000000-2100000999), in a full box
#   otherwise                   as the judge, in a full box (user namespace) that hides the
#                               contest, the results and the other jobs' run folders
# HOURVANE_JUDGE_HIDE: more folders to hide from the programs (colon-separated).
# HOURVANE_JUDGE_LOCKS: the folder of the core and user locks (default /run/hourvane-judge as
# root, else ${TMPDIR:-/tmp}/hourvane-judge-UID). HOURVANE_JUDGE_RUNS: where the run folders
# are made (default /var/tmp: reachable by any user, and not the box's private /tmp).
set -u
LC_ALL=C
export LC_ALL
# Everything this job makes is its own until it opens it on purpose.
umask 077
cr=$(printf '\r')

# Where the judge's own programs are (hourvane-judge-tests, the checkers):
# HOURVANE_JUDGE_LIBEXEC, else beside this job (installed in libexec/hourvane-judge), else in
# the libexec/hourvane-judge beside the runner's bin/. Named from /: the tests run elsewhere.
find_judge_programs() {
    libexec=${HOURVANE_JUDGE_LIBEXEC:-}
    if [ -z "$libexec" ]; then
        case $0 in
            */*) libexec=${0%/*} ;;
            *) libexec=. ;;
        esac
    fi
    if [ ! -x "$libexec/hourvane-judge-tests" ]; then
        runner_path=$(command -v "$HOURVANE" 2>/dev/null) || runner_path=
        libexec=${runner_path%/bin/*}/libexec/hourvane-judge
    fi
    case $libexec in
        /*) ;;
        *) libexec=$PWD/$libexec ;;
    esac
}

contest=$(cd "$1" && pwd) || exit 1
programs=$2 work=$3 name=$4 slot=$5 tasks=$6
case $tasks in
    /*) ;;
    *) tasks=$PWD/$tasks ;;
esac
[ ! -d "$programs" ] || programs=$(cd "$programs" && pwd) || exit 1
: "${HOURVANE:=Hourvane}"
: "${SCORER:=scorer}"
find_judge_programs
answers=$contest/answers
task=- test=-

# Says why the rest of this contestant cannot be judged, where hourvane-judge looks for it.
fail() {
    reason="task $task, test $test: $*"
    if [ -d "$work" ] && printf '%s\n' "$reason" > "$work/not-judged" 2>/dev/null; then
        exit 0
    fi
    echo "hourvane-judge: $name, $reason" >&2
    exit 1
}

# Sets taken to the first of the candidates, starting from the one the job slot picks, whose
# lock file in the folder LOCKS this shell can take on descriptor FD, and holds that lock as
# long as the shell lives; empty when every one is held by another job on this machine.
take_free_lock() { # FD LOCKS CANDIDATE...
    fd=$1 locks=$2
    shift 2
    taken=
    candidate=
    first=$(( (slot - 1) % $# ))
    index=0
    while [ "$index" -lt $# ]; do
        eval "candidate=\${$(( (first + index) % $# + 1 ))}"
        if { eval "exec $fd<>\"\$locks/\$candidate\""; } 2>/dev/null && flock -n "$fd"; then
            taken=$candidate
            return 0
        fi
        eval "exec $fd<&-"
        index=$((index + 1))
    done
}

# The folder of this machine's locks, made (and only then used) as this user's alone.
lock_folder() { # KIND
    if [ -n "${HOURVANE_JUDGE_LOCKS:-}" ]; then
        locks=$HOURVANE_JUDGE_LOCKS/$1
    elif [ "$uid" -eq 0 ]; then
        # As root, where no user of the programs can plant a folder of its own first.
        locks=/run/hourvane-judge/$1
    else
        locks=${TMPDIR:-/tmp}/hourvane-judge-$uid/$1
    fi
    { [ -d "$locks" ] || mkdir -p "$locks" 2>/dev/null; } && [ -O "$locks" ] && [ ! -L "$locks" ]
}

# The ids of HOURVANE_JUDGE_IDS that no user or group entry of this machine names.
unnamed_ids() {
    range=${HOURVANE_JUDGE_IDS:-2100000000-2100000999}
    first=${range%-*} last=${range#*-}
    case $first$last in *[!0-9]*|'') fail "HOURVANE_JUDGE_IDS is not FIRST-LAST: $range" ;; esac
    # One id per job slot would do; a few more let jobs of other judges' runs go round.
    [ $((last - first)) -lt 4096 ] || last=$((first + 4095))
    # One pass over both lists: an id named as a user or as a group is not free.
    { getent passwd; getent group; } | awk -F: -v first="$first" -v last="$last" '
        { named[$3] = 1 }
        END { for (id = first; id <= last; id++) if (!(id in named)) print id }'
}

# Sets run_user to the user this job's programs run as (empty: as the judge) and mode to how
# they are kept apart: ids or users (as root, each job a user of its own, held by a lock on
# descriptor 8 as long as this shell lives), box (the box's user namespace) or judge.
run_user=
take_user() {
    if [ -n "${HOURVANE_JUDGE_AS_JUDGE:-}" ]; then
        mode=judge
        return
    fi
    if [ "$uid" -ne 0 ]; then
        [ -z "${HOURVANE_JUDGE_USERS:-}" ] || fail "--user needs root on $(hostname)"
        mode=box
        return
    fi
    command -v flock >/dev/null 2>&1 || fail "judging as root needs flock (util-linux) on $(hostname)"
    if [ -n "${HOURVANE_JUDGE_USERS:-}" ]; then
        mode=users candidates=$HOURVANE_JUDGE_USERS
    else
        mode=ids candidates=$(unnamed_ids)
        [ -n "$candidates" ] || fail "every id of HOURVANE_JUDGE_IDS is named on $(hostname)"
    fi
    lock_folder "$mode" || fail "cannot make the lock folder $locks"
    # Jobs of other runs on this machine may hold every user for a while: wait for one.
    while :; do
        # shellcheck disable=SC2086 # the list splits at its blanks
        take_free_lock 8 "$locks" $candidates
        [ -z "$taken" ] || break
        sleep 1
    done
    run_user=$taken
    # A numeric user without an entry has the group of the same number, as the runner gives it:
    # every id of HOURVANE_JUDGE_IDS taken is one, and asks nobody.
    if [ "$mode" = ids ]; then
        run_group=$run_user
    else
        run_group=$(id -g "$run_user" 2>/dev/null) || run_group=$run_user
    fi
}

# The folders the box shows the program empty: the contest, the results, and in a box of the
# judge's own user the other jobs' run folders (a user of its own is kept out of them by their
# modes).
hidden_folders() {
    hide=
    # The judge's list (the contest, the results) first: it holds the others. It splits at its
    # colons, and only there.
    set -f
    saved_ifs=$IFS IFS=:
    for folder in ${HOURVANE_JUDGE_HIDE:-}; do
        IFS=$saved_ifs
        add_hidden "$folder"
    done
    IFS=$saved_ifs
    set +f
    parent_of "$programs"
    programs_parent=$parent
    parent_of "$work"
    for folder in "$answers" "$contest/inputs" "$programs_parent" "$parent"; do
        add_hidden "$folder"
    done
}

# Sets parent to the folder that holds PATH, as dirname names it, without a program's start.
parent_of() { # PATH
    parent=$1
    while :; do
        case $parent in
            //*) parent=${parent#/} ;;
            ?*/) parent=${parent%/} ;;
            *) break ;;
        esac
    done
    case $parent in
        /) return ;;
        */*) parent=${parent%/*} ;;
        *) parent=.; return ;;
    esac
    while :; do
        case $parent in
            ?*/) parent=${parent%/} ;;
            *) break ;;
        esac
    done
    [ -n "$parent" ] || parent=/
}

# Adds FOLDER to the folders hidden, unless it is inside one of them already (hidden with it).
add_hidden() { # FOLDER
    [ -d "$1" ] || return 0
    case $1 in *:*) fail "cannot hide $1 from the programs: its name holds a colon" ;; esac
    case :$hide: in *:"$1":*|*:"$1"/*) return 0 ;; esac
    set -f
    saved_ifs=$IFS IFS=:
    for hidden in $hide; do
        case $1/ in "$hidden"/*) IFS=$saved_ifs; set +f; return 0 ;; esac
    done
    IFS=$saved_ifs
    set +f
    hide=${hide:+$hide:}$1
}

# The run folder: the program's working folder and its programs, in a folder of this job's own
# that any user may pass through (an interpreter opens its script by the path) but not list.
# The helper lays it out (with a user of its own, the folder is root's with that user's group,
# mode 1770: the user creates its outputs but cannot remove or replace the judge's files; the
# programs are the group's to read and run) and removes it when the tests are judged; what it
# could not remove goes when the job ends.
choose_run_root() {
    runs=${HOURVANE_JUDGE_RUNS:-/var/tmp}
    # hourvane-judge makes the run folders of the jobs on its own machine before any starts,
    # so that each job can hide all the others from its programs.
    roots=${HOURVANE_JUDGE_RUN_ROOTS:-}
    run_root=$roots/${work##*/}
    if [ -z "$roots" ] || [ ! -d "$run_root" ] || [ ! -O "$run_root" ] || [ -L "$run_root" ]; then
        roots=
        run_root=$(mktemp -d "$runs/hourvane-judge-run.XXXXXX") ||
            fail "cannot make a run folder in $runs"
    fi
    if [ -n "$roots" ]; then
        # Emptied, but left to hourvane-judge, which removes the folder of them all.
        trap '[ ! -e "$run_root/run" ] || { cd / && rm -rf "$run_root/run"; }' EXIT
    else
        trap 'cd / && rm -rf "$run_root"' EXIT
    fi
}

# The runs in a session of their own where this job has a controlling terminal: the runner
# finds none and draws no countdown over the progress bar. A signal that ends this job ends
# the helper, and the run with it.
new_session=
# (true, not the special builtin :, whose failed redirection would end this shell.)
if { true < /dev/tty; } 2>/dev/null; then new_session=1; fi
helper=
# shellcheck disable=SC2317 # reached through the trap below
end_judging() {
    if [ -n "$helper" ]; then
        kill -TERM "$helper" 2>/dev/null
        wait "$helper" 2>/dev/null
    fi
    exit 143
}
trap end_judging INT TERM HUP

# The effective user id, from this shell's own status where the system shows it (id -u is a
# program's start).
effective_uid() {
    uid=
    if [ -r /proc/self/status ]; then
        while read -r key _ effective _; do
            case $key in
                Uid:) uid=$effective; break ;;
            esac
        done < /proc/self/status
    fi
    case $uid in
        '' | *[!0-9]*) uid=$(id -u) ;;
    esac
}

effective_uid
take_user
# The work folder is always one of hourvane-judge's own: one left by an earlier try of this job
# goes.
[ ! -e "$work" ] || rm -rf "$work"
parent_of "$work"
{ { [ -d "$parent" ] || mkdir -p "$parent"; } && mkdir "$work" "$work/reports" "$work/outputs"; } || { echo "hourvane-judge: $name: cannot make the work folder $work" >&2; exit 1; }
work=$(cd "$work" && pwd)
hidden_folders
run_hide=$hide
choose_run_root

# The tests this contestant has (the tasks file's tests lines summed) and how they are scored
# (its scoring line: tests, each on a scoreboard of its own; else lines, on TEMP's).
tests_in() { # TASKS
    count=0 scoring=lines
    {
        while IFS=' ' read -r key value; do
            case $key in
                tests) count=$((count + value)) ;;
                scoring) scoring=$value ;;
            esac
        done < "$1"
    } 2>/dev/null || return 1
    echo "$count $scoring"
}
judged=$(tests_in "$tasks") || fail "cannot read the tasks file $tasks"
scoring=${judged#* } judged=${judged%% *}

# The helper's words: how the programs run, the folders and the tasks file.
set -- --runner "$HOURVANE" --scorer "$SCORER" --checkers "$libexec" --pin "$slot" \
    --run-folder "$run_root" "$programs" --tasks "$tasks"
[ -z "$run_user" ] || set -- "$@" --user "$run_user" --group "$run_group"
[ "$mode" = judge ] || set -- "$@" --box "$run_hide"
# In a box of the judge's own user, the folder of the run folders hourvane-judge made for this
# run is hidden as a whole: the box puts this job's own back inside it.
[ "$mode" != box ] || [ -z "$roots" ] || set -- "$@" --other-runs "$roots"
[ -z "$new_session" ] || set -- "$@" --new-session
set -- "$@" "$contest" "$work" "$name"

"$libexec/hourvane-judge-tests" "$@" 8<&- 9<&- &
helper=$!
status=0
wait "$helper" || status=$?
helper=
case $status in
    0) ;;
    # The reason is in the work folder, or said on standard error.
    2) exit 0 ;;
    1) exit 1 ;;
    *) fail "hourvane-judge-tests ended with status $status" ;;
esac
if [ "$scoring" = tests ]; then
    # Its points are the sums of its tests' marks, which hourvane-judge reads.
    echo "hourvane-judge: $name judged: $judged tests"
    exit 0
fi
totals=
IFS= read -r totals < "$work/TEMP" || true
totals=${totals%"$cr"}
# shellcheck disable=SC2086 # the three totals split at their blanks
set -- $totals 0 0 0
echo "hourvane-judge: $name judged: $(($1 + $2 + $3)) points ($1 $2 $3), $judged tests"
exit 0
