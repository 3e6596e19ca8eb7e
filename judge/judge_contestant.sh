#!/bin/sh
# One contestant's judging, the job that hourvane-judge hands to GNU parallel: every task and
# test in order. The program runs in a run folder of its own, which holds nothing of the
# judge's that it could change to its profit; the scoreboard, the run log and the reports of
# every test, and its output and standard error in outputs/, are kept in the work folder,
# which the program cannot reach. Every test is judged by the job's helper hourvane-judge-tests,
# which starts only the runner, the scorer and a task's checker per test; it also pins the job
# to a core and lays out the run folder. One line on standard output when the contestant is
# judged.
#
# Usage: judge_contestant.sh CONTEST PROGRAMS WORK NAME SLOT TASKS
#   CONTEST   the folder of answers/ and inputs/
#   PROGRAMS  the contestant's programs
#   WORK      the work folder to make, laid out as work-folder (beside this job) names it
#   NAME      the contestant, for the words only
#   SLOT      GNU parallel's job slot: the first core, and the first user, this job tries
#   TASKS     the job tasks file: a KEY VALUE per line, a block per task from its "task NAME"
#             line (hourvane_judge/job_tasks.py says it whole); the helper reads it, this
#             shell only counts the tests
# Runs $HOURVANE and $SCORER (default: Hourvane and scorer on PATH). When a test cannot be
# judged, the reason goes into WORK's not-judged, after the task and test where the judging
# stopped ("task T, test N: "; none when only the helper knows), and the job ends with 0:
# hourvane-judge reads it. The job ends with 1 only when it cannot even say so there (and says
# it on stderr).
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

# fail's status: the reason is in the work folder. A function run for its output (in a
# subshell) that fails ends with it, and its caller ends the job with it (|| exit); the job
# ends with 0 in the end (on_exit).
REASON_KEPT=3
# The job's status when its disk is full and it could not say so in the work folder (it says so
# on standard error).
DISK_FULL=4

# What fail needs wherever it is called, set by main before anything can fail: the work
# folder, the contestant, and where the judging stands ("task T, test N: ", or empty).
work='' name='' where=''
# The names of the work folder this job uses (work_names sets them from work-folder): its
# reports and outputs folders, the reason it was not judged, and the scoreboard.
reports='' outputs='' not_judged='' scoreboard=''
# And the run folder's name in its run root.
run_folder=''
# What the job's end removes and waits for, set by main as they come to be.
run_root='' roots='' helper=''

# Says why the rest of this contestant cannot be judged, where hourvane-judge looks for it,
# and ends this shell (REASON_KEPT), or, when it cannot be kept, says it on standard error
# (1).
fail() {
    reason="$where$*"
    full=
    if free=$(disk_full "${work:-.}"); then
        full=1 reason="${where}the disk of $(hostname) is full ($free): $*"
    fi
    if [ -d "$work" ] && [ -n "$not_judged" ] && printf '%s\n' "$reason" > "$work/$not_judged" 2>/dev/null; then
        exit "$REASON_KEPT"
    fi
    echo "hourvane-judge: $name, $reason" >&2
    [ -z "$full" ] || exit "$DISK_FULL"
    exit 1
}

# Sets the work folder's names this job uses from the work folder's description FILE
# (KEY VALUE lines, as the tasks file's), which gives them first: the shell reads a file a byte
# at a time, and stops once it has them. Fails when it lacks one.
work_names() { # FILE
    while IFS=' ' read -r key value; do
        case $key in
            reports) reports=$value ;;
            outputs) outputs=$value ;;
            not-judged) not_judged=$value ;;
            scoreboard) scoreboard=$value ;;
            run-folder) run_folder=$value ;;
        esac
        [ -z "$reports" ] || [ -z "$outputs" ] || [ -z "$not_judged" ] || [ -z "$scoreboard" ] ||
            [ -z "$run_folder" ] || return 0
    done < "$1"
    return 1
}

# Succeeds, saying how much is free where, when the file system of FOLDER (or of the nearest
# folder above it that exists) is full: less than a mebibyte free, or no inode.
disk_full() { # FOLDER
    folder=$1
    while [ ! -d "$folder" ]; do
        case $folder in
            */*) folder=${folder%/*} ;;
            *) folder=. ;;
        esac
        [ -n "$folder" ] || folder=/
    done
    free=$(df -Pk "$folder" 2>/dev/null | awk 'NR == 2 { print $4 }')
    inodes=$(df -Pi "$folder" 2>/dev/null | awk 'NR == 2 { print $2, $4 }')
    case $free in '' | *[!0-9]*) return 1 ;; esac
    if [ "$free" -lt 1024 ]; then
        echo "$free KiB free in $folder"
        return 0
    fi
    case $inodes in
        0\ * | *[!0-9\ ]* | '') return 1 ;;
        *\ 0)
            echo "no inode free in $folder"
            return 0
            ;;
    esac
    return 1
}

# shellcheck disable=SC2317 # reached through the trap below
on_exit() {
    status=$?
    if [ -n "$run_root" ]; then
        if [ -n "$roots" ]; then
            # Emptied, but left to hourvane-judge, which removes the folder of them all.
            [ ! -e "$run_root/$run_folder" ] || { cd / && rm -rf "${run_root:?}/${run_folder:?}"; }
        else
            cd / && rm -rf "$run_root"
        fi
    fi
    [ "$status" -ne "$REASON_KEPT" ] || exit 0
    exit "$status"
}

# A signal that ends this job ends the helper, and the run with it.
# shellcheck disable=SC2317 # reached through the trap below
end_judging() {
    if [ -n "$helper" ]; then
        kill -TERM "$helper" 2>/dev/null
        wait "$helper" 2>/dev/null
    fi
    exit 143
}

# The folder that holds the judge's own programs (hourvane-judge-tests, the checkers):
# HOURVANE_JUDGE_LIBEXEC, else beside this job (installed in libexec/hourvane-judge), else the
# libexec/hourvane-judge beside the runner's bin/, else, for a runner in a build tree
# (BUILD/runner/Hourvane), BUILD/judge/libexec. Named from /: the tests run elsewhere. Fails
# when none of them holds hourvane-judge-tests.
judge_programs() { # RUNNER
    runner_path=$(command -v "$1" 2>/dev/null) || runner_path=$1
    case $0 in
        */*) beside=${0%/*} ;;
        *) beside=. ;;
    esac
    set -- "${HOURVANE_JUDGE_LIBEXEC:-$beside}"
    case $runner_path in
        */bin/*) set -- "$@" "${runner_path%/bin/*}/libexec/hourvane-judge" ;;
        */runner/*) set -- "$@" "${runner_path%/runner/*}/judge/libexec" ;;
    esac
    for folder in "$@"; do
        if [ -x "$folder/hourvane-judge-tests" ]; then
            case $folder in
                /*) echo "$folder" ;;
                *) echo "$PWD/$folder" ;;
            esac
            return 0
        fi
    done
    fail "no hourvane-judge-tests in $* (HOURVANE_JUDGE_LIBEXEC names its folder)"
}

# COUNT and NOUN, in the plural unless COUNT is one.
counted() { # COUNT NOUN
    if [ "$1" -eq 1 ]; then echo "$1 $2"; else echo "$1 ${2}s"; fi
}

# The name of the first task of the tasks file, empty when it has none.
first_task() { # TASKS
    while IFS=' ' read -r key value; do
        [ "$key" != task ] || { echo "$value"; return 0; }
    done < "$1"
}

# The tests this contestant has (the tasks file's tests lines summed) and how they are scored
# (its scoring line: tests, each on a scoreboard of its own; else lines, on TEMP's).
tests_in() { # TASKS
    count=0 scoring=lines
    while IFS=' ' read -r key value; do
        case $key in
            tests) count=$((count + value)) ;;
            scoring) scoring=$value ;;
        esac
    done < "$1"
    echo "$count $scoring"
}

# The folder of this machine's locks of KIND, made (and only then used) as this user's alone;
# named, and the status 1, when it cannot be.
lock_folder() { # KIND UID
    if [ -n "${HOURVANE_JUDGE_LOCKS:-}" ]; then
        locks=$HOURVANE_JUDGE_LOCKS/$1
    elif [ "$2" -eq 0 ]; then
        # As root, where no user of the programs can plant a folder of its own first.
        locks=/run/hourvane-judge/$1
    else
        locks=${TMPDIR:-/tmp}/hourvane-judge-$2/$1
    fi
    echo "$locks"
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

# The ids that both /etc/subuid and /etc/subgid give this judge's user (by name or by id), at
# most 4096 of each range, where newuidmap and newgidmap can map them into the box's user
# namespace; none otherwise.
subordinate_ids() { # UID
    [ -x /usr/bin/newuidmap ] && [ -x /usr/bin/newgidmap ] && [ -r /etc/subuid ] && [ -r /etc/subgid ] || return 0
    user=$(id -un 2>/dev/null) || return 0
    awk -F: -v user="$user" -v uid="$1" '
        ($1 == user || $1 == uid) && $2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ {
            for (id = $2 + 0; id < $2 + $3 && id < $2 + 4096; id++) given[FILENAME, id] = 1
        }
        END {
            for (key in given) {
                split(key, part, SUBSEP)
                if (part[1] == "/etc/subuid" && (("/etc/subgid", part[2]) in given) && part[2] != uid) print part[2]
            }
        }' /etc/subuid /etc/subgid 2>/dev/null | sort -n
}

# Sets run_user to the user this job's programs run as (empty: as the judge), run_group to its
# group and mode to how they are kept apart: ids or users (as root, each job a user of its own,
# held by a lock on descriptor 8 as long as this shell lives), subids (not root: each job a
# subordinate id of the judge's user, held so too), box (the box's user namespace, as the
# judge's user) or judge. The lock is this shell's: so are the answers, which no output could
# carry.
take_user() { # UID SLOT
    run_user='' run_group='' candidate=''
    if [ -n "${HOURVANE_JUDGE_AS_JUDGE:-}" ]; then
        mode=judge
        return
    fi
    if [ "$1" -ne 0 ]; then
        [ -z "${HOURVANE_JUDGE_USERS:-}" ] || fail "--user needs root on $(hostname)"
        candidates=$(subordinate_ids "$1")
        if [ -z "$candidates" ] || ! command -v flock >/dev/null 2>&1; then
            mode=box
            return
        fi
        mode=subids
    elif ! command -v flock >/dev/null 2>&1; then
        fail "judging as root needs flock (util-linux) on $(hostname)"
    elif [ -n "${HOURVANE_JUDGE_USERS:-}" ]; then
        mode=users candidates=$HOURVANE_JUDGE_USERS
    else
        mode=ids
        candidates=$(unnamed_ids) || exit
        [ -n "$candidates" ] || fail "every id of HOURVANE_JUDGE_IDS is named on $(hostname)"
    fi
    locks=$(lock_folder "$mode" "$1") || fail "cannot make the lock folder $locks"
    # The first candidate whose lock is free, starting from the one the job slot picks. Jobs
    # of other runs on this machine may hold every one for a while: wait for one.
    # shellcheck disable=SC2086 # the list splits at its blanks
    set -- "$2" $candidates
    slot=$1
    shift
    while [ -z "$run_user" ]; do
        first=$(( (slot - 1) % $# )) index=0
        while [ "$index" -lt $# ]; do
            eval "candidate=\${$(( (first + index) % $# + 1 ))}"
            if { exec 8<>"$locks/$candidate"; } 2>/dev/null && flock -n 8; then
                run_user=$candidate
                break
            fi
            exec 8<&-
            index=$((index + 1))
        done
        [ -n "$run_user" ] || sleep 1
    done
    # A numeric user without an entry has the group of the same number, as the runner gives it:
    # every id of HOURVANE_JUDGE_IDS taken is one, and asks nobody.
    if [ "$mode" = ids ] || [ "$mode" = subids ]; then
        run_group=$run_user
    else
        run_group=$(id -g "$run_user" 2>/dev/null) || run_group=$run_user
    fi
}

# The folder that holds PATH, as dirname names it, without a program's start.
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
        /) echo /; return ;;
        */*) parent=${parent%/*} ;;
        *) echo .; return ;;
    esac
    while :; do
        case $parent in
            ?*/) parent=${parent%/} ;;
            *) break ;;
        esac
    done
    echo "${parent:-/}"
}

# The folders the box shows the program empty, colon-separated: the contest (its answers and
# inputs, its packages' data and validators where they were sent to this machine), the results, and
# in a box of the judge's own user the other jobs' run folders (a user of its own is kept out
# of them by their modes). A folder inside one of them is hidden with it.
hidden_folders() { # CONTEST PROGRAMS WORK
    hide=
    # The judge's list (the contest, the results) first: it holds the others. It splits at its
    # colons, and only there.
    set -f
    saved_ifs=$IFS IFS=:
    # shellcheck disable=SC2086 # the list splits at its colons
    set -- ${HOURVANE_JUDGE_HIDE:-} "$1/answers" "$1/inputs" "$1/problems" "$1/validators" \
        "$(parent_of "$2")" "$(parent_of "$3")"
    IFS=$saved_ifs
    for folder in "$@"; do
        [ -d "$folder" ] || continue
        case $folder in *:*) fail "cannot hide $folder from the programs: its name holds a colon" ;; esac
        case :$hide: in *:"$folder":*|*:"$folder"/*) continue ;; esac
        inside=
        saved_ifs=$IFS IFS=:
        for hidden in $hide; do
            case $folder/ in "$hidden"/*) inside=1; break ;; esac
        done
        IFS=$saved_ifs
        [ -n "$inside" ] || hide=${hide:+$hide:}$folder
    done
    set +f
    echo "$hide"
}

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
        '' | *[!0-9]*) id -u ;;
        *) echo "$uid" ;;
    esac
}

# The run folder: the program's working folder and its programs, in a folder of this job's own
# that any user may pass through (an interpreter opens its script by the path) but not list.
# The helper lays it out (with a user of its own, the folder is root's with that user's group,
# mode 1770: the user creates its outputs but cannot remove or replace the judge's files; the
# programs are the group's to read and run) and removes it when the tests are judged; what it
# could not remove goes when the job ends. hourvane-judge makes the run folders of the jobs on
# its own machine before any starts, so that each job can hide all the others from its
# programs: the folder of them all, when it holds this job's own.
run_roots_of() { # WORK
    roots=${HOURVANE_JUDGE_RUN_ROOTS:-}
    [ -n "$roots" ] || return 0
    own=$roots/${1##*/}
    [ ! -d "$own" ] || [ ! -O "$own" ] || [ -L "$own" ] || echo "$roots"
}

main() { # CONTEST PROGRAMS WORK NAME SLOT TASKS
    contest=$(cd "$1" && pwd) || exit 1
    programs=$2 work=$3 name=$4 slot=$5 tasks=$6
    case $tasks in
        /*) ;;
        *) tasks=$PWD/$tasks ;;
    esac
    [ ! -d "$programs" ] || programs=$(cd "$programs" && pwd) || exit 1
    : "${HOURVANE:=Hourvane}"
    : "${SCORER:=scorer}"
    trap on_exit EXIT
    trap end_judging INT TERM HUP

    # The work folder's names, from the description beside this job (installed beside it, sent
    # beside it to another machine).
    case $0 in
        */*) description=${0%/*}/work-folder ;;
        *) description=./work-folder ;;
    esac
    work_names "$description" 2>/dev/null || fail "cannot read the work folder's names in $description"
    # The work folder is always one of hourvane-judge's own: one left by an earlier try of this
    # job goes. Made first, so that every failure after it is kept there.
    [ ! -e "$work" ] || rm -rf "$work"
    parent=$(parent_of "$work")
    { { [ -d "$parent" ] || mkdir -p "$parent"; } && mkdir "$work" "$work/$reports" "$work/$outputs"; } ||
        fail "cannot make the work folder $work"
    work=$(cd "$work" && pwd)
    # Nothing is judged until the helper runs: a failure before it stops at the first test.
    first=$(first_task "$tasks" 2>/dev/null) || fail "cannot read the tasks file $tasks"
    [ -z "$first" ] || where="task $first, test 1: "
    judged=$(tests_in "$tasks") || exit
    scoring=${judged#* } judged=${judged%% *}
    libexec=$(judge_programs "$HOURVANE") || exit

    uid=$(effective_uid)
    take_user "$uid" "$slot"
    run_hide=$(hidden_folders "$contest" "$programs" "$work") || exit
    roots=$(run_roots_of "$work")
    if [ -n "$roots" ]; then
        run_root=$roots/${work##*/}
    else
        runs=${HOURVANE_JUDGE_RUNS:-/var/tmp}
        run_root=$(mktemp -d "$runs/hourvane-judge-run.XXXXXX") || fail "cannot make a run folder in $runs"
    fi

    # The helper's words: how the programs run, the folders and the tasks file.
    set -- --runner "$HOURVANE" --scorer "$SCORER" --checkers "$libexec" --pin "$slot" \
        --run-folder "$run_root" "$programs" --tasks "$tasks"
    [ -z "$run_user" ] || set -- "$@" --user "$run_user" --group "$run_group"
    [ "$mode" = judge ] || set -- "$@" --box "$run_hide"
    # In a box of the judge's own user, the folder of the run folders hourvane-judge made for
    # this run is hidden as a whole: the box puts this job's own back inside it.
    case $mode in box | subids) [ -z "$roots" ] || set -- "$@" --other-runs "$roots" ;; esac
    # The runs in a session of their own where this job has a controlling terminal: the runner
    # finds none and draws no countdown over the progress bar. (true, not the special builtin
    # :, whose failed redirection would end this shell.)
    if { true < /dev/tty; } 2>/dev/null; then set -- "$@" --new-session; fi
    set -- "$@" "$contest" "$work" "$name"

    "$libexec/hourvane-judge-tests" "$@" 8<&- 9<&- &
    helper=$!
    status=0
    wait "$helper" || status=$?
    helper=
    # Where the helper stopped, only the helper knows.
    where=
    case $status in
        0) ;;
        # The reason is in the work folder, or said on standard error; a full disk is named.
        2)
            if free=$(disk_full "$work"); then
                said=$(cat "$work/$not_judged" 2>/dev/null) || said=
                where="${said%%: *}: " said=${said#*: }
                fail "$said"
            fi
            exit 0
            ;;
        1)
            if free=$(disk_full "$work"); then
                echo "hourvane-judge: $name, the disk of $(hostname) is full ($free)" >&2
                exit "$DISK_FULL"
            fi
            exit 1
            ;;
        *) fail "hourvane-judge-tests ended with status $status" ;;
    esac
    if [ "$scoring" = tests ]; then
        # Its points are the sums of its tests' marks, which hourvane-judge reads.
        echo "hourvane-judge: $name judged: $(counted "$judged" test)"
        return 0
    fi
    totals=
    IFS= read -r totals < "$work/$scoreboard" || true
    totals=${totals%"$(printf '\r')"}
    # shellcheck disable=SC2086 # the three totals split at their blanks
    set -- $totals 0 0 0
    echo "hourvane-judge: $name judged: $(counted $(($1 + $2 + $3)) point) ($1 $2 $3), $(counted "$judged" test)"
}

main "$@"
