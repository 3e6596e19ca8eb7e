#!/bin/sh
# One contestant's judging, the job that hourvane-judge hands to GNU parallel: every task and
# test in order. The program runs in a run folder of its own, which holds nothing of the
# judge's that it could change to its profit; the scoreboard, the run log and the reports of
# every test, and its output and standard error in outputs/, are kept in the work folder,
# which the program cannot reach. One line on standard output when the contestant is judged.
#
# Usage: judge_contestant.sh CONTEST PROGRAMS WORK NAME SLOT TASK SECONDS MARK TESTS MEMORY CHECKER...
#   CONTEST   the folder of answers/ and inputs/
#   PROGRAMS  the contestant's programs
#   WORK      the work folder to make: TEMP, Hourvane.Txt, reports/TASK.TEST.{run,test}
#   NAME      the contestant, for the words only
#   SLOT      GNU parallel's job slot: the first core, and the first user, this job tries
#   MEMORY    the task's memory limit in KiB, or - for none
#   CHECKER   exact, lines, tokens, float:EPS or program:PATH (PATH in the contest folder)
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
# shellcheck source=judge_outputs.sh
case $0 in
    */*) . "${0%/*}/judge_outputs.sh" ;;
    *) . ./judge_outputs.sh ;;
esac

contest=$(cd "$1" && pwd) || exit 1
programs=$2 work=$3 name=$4 slot=$5
shift 5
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

# Sets value to the value of KEY in the key:value report FILE, empty when the key is missing;
# with the shell's own read, as it runs for every test.
report_value() { # KEY FILE
    value=
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            "$1":*) value=${line#*:}; return ;;
        esac
    done < "$2"
}

# Sets pattern to a glob that matches NAME in every letter case (the programs' files are
# found ignoring case, as on DOS). Names hold no blank, / or \ (hourvane-judge refuses them).
any_case() { # NAME
    pattern=$(printf '%s' "$1" | sed 's/[][*?]/[&]/g; s/[a-zA-Z]/[\l&\u&]/g')
}

# Removes every entry of the current folder that PATTERN matches: files, links, folders.
remove_all() { # PATTERN
    for entry in $1; do
        if [ -e "$entry" ] || [ -L "$entry" ]; then
            rm -rf -- "$entry"
        fi
    done
}

# The program for a task: the file named after it, else the first NAME.* that starts with #!.
# Only an executable file is a program; else the task was not submitted, and the name of one
# that does not exist is run: the runner reports that it could not start it.
program_of() {
    if [ -f "$programs/$1" ]; then
        [ -x "$programs/$1" ] && chosen=$1 || chosen=
        return
    fi
    chosen=
    for candidate in "$programs/$1".*; do
        { [ -f "$candidate" ] && [ -x "$candidate" ]; } || continue
        first_line=
        IFS= read -r first_line < "$candidate" || true
        case $first_line in
            '#!'*) chosen=${candidate##*/}; return ;;
        esac
    done
}

# Sets taken to the first of the candidates, starting from the one the job slot picks, whose
# lock file in the folder LOCKS this shell can take on descriptor FD, and holds that lock as
# long as the shell lives; empty when every one is held by another job on this machine.
take_free_lock() { # FD LOCKS CANDIDATE...
    fd=$1 locks=$2
    shift 2
    taken=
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

# Pins this job and everything it starts to one core, so that jobs judged at once do not share
# one and the wall-clock ticks of a run stay fair. The job slot picks the first core to try;
# a lock per core keeps two jobs on one machine apart also when the slots of several machines
# are numbered together.
pin_to_core() {
    command -v taskset >/dev/null 2>&1 || return 0
    # The cores this job may run on: hourvane-judge names them for the jobs on its own machine.
    cores=${HOURVANE_JUDGE_CORES:-}
    [ -n "$cores" ] || cores=$(taskset -cp $$ 2>/dev/null | sed 's/.*: *//' | tr ',' '\n' |
        awk -F- 'NF == 1 { print $1 } NF == 2 { for (core = $1; core <= $2; core++) print core }')
    # shellcheck disable=SC2086 # one core a word
    set -- $cores
    count=$#
    [ "$count" -gt 0 ] || return 0
    taken=
    if command -v flock >/dev/null 2>&1 && lock_folder cores; then
        take_free_lock 9 "$locks" "$@"
    fi
    # With every core held (more jobs than cores), the slot's own.
    [ -n "$taken" ] || eval "taken=\${$(( (slot - 1) % count + 1 ))}"
    taskset -cp "$taken" $$ >/dev/null 2>&1 || true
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
    # A numeric user without an entry has the group of the same number, as the runner gives it.
    run_group=$(id -g "$run_user" 2>/dev/null) || run_group=$run_user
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
    for folder in "$answers" "$contest/inputs" "$(dirname "$programs")" "$(dirname "$work")"; do
        add_hidden "$folder"
    done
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

hide_other_runs() {
    run_hide=$hide
    # Only the run folders hourvane-judge made for this run: they stay until it ends, where
    # another run's may go while the box is being made (which would then stop).
    for other in ${roots:+"$roots"/*}; do
        if [ "$other" != "$run_root" ] && [ -d "$other" ] && [ -O "$other" ]; then
            run_hide=$run_hide:$other
        fi
    done
}

# The run folder: the program's working folder and its programs, in a folder of this job's own
# that any user may pass through (an interpreter opens its script by the path) but not list.
# With a user of its own, the folder is root's with that user's group (mode 1770: the user
# creates its outputs but cannot remove or replace the judge's files) and the programs are the
# group's to read and run. Removed when the job ends.
make_run_folder() {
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
        # Emptied, but left to hourvane-judge: the other jobs hide it.
        trap 'cd / && rm -rf "$run_root/run"' EXIT
    else
        trap 'cd / && rm -rf "$run_root"' EXIT
    fi
    run=$run_root/run
    { mkdir "$run" && mkdir "$run/program" && chmod 711 "$run_root" &&
        { [ ! -d "$programs" ] || cp -R "$programs/." "$run/program/"; }; } ||
        fail "cannot make the run folder $run"
    if [ -n "$run_user" ]; then
        { : > "$run/Hourvane.Txt" && chmod 644 "$run/Hourvane.Txt" &&
            chown -R "root:$run_group" "$run/program" && chmod -R u=rwX,g=rX,o= "$run/program" &&
            chown "root:$run_group" "$run" && chmod 1770 "$run"; } ||
            fail "cannot lay out the run folder $run for the user $run_user"
    fi
}

# Hourvane in a session of its own where this job has a controlling terminal: it finds none
# and draws no countdown over the progress bar. A signal that ends this job ends the run
# with it.
new_session=
if (: < /dev/tty) 2>/dev/null; then new_session=setsid; fi
runner=
# shellcheck disable=SC2317 # reached through the trap below
end_run() {
    if [ -n "$runner" ]; then
        kill -TERM "$runner" 2>/dev/null
        wait "$runner" 2>/dev/null
    fi
    exit 143
}
trap end_run INT TERM HUP

run_program() { # SECONDS PROGRAM INPUT REPORT MEMORY STDERR
    if [ "$mode" = judge ]; then
        box_hide='' require_box=''
    else
        box_hide=$run_hide require_box=1
    fi
    HOURVANE_REPORT=$4 HOURVANE_USER=$run_user HOURVANE_HIDE=$box_hide \
        HOURVANE_REQUIRE_BOX=$require_box HOURVANE_MEMORY=$5 \
        HOURVANE_PROCESSES=${HOURVANE_PROCESSES:-64} HOURVANE_OUTPUT=${HOURVANE_OUTPUT:-65536} \
        ${new_session:+setsid -w} "$HOURVANE" "$1" "$2" < "$3" > /dev/null 2> "$6" 8<&- 9<&- &
    runner=$!
    run_status=0
    wait "$runner" || run_status=$?
    runner=
    return "$run_status"
}

uid=$(id -u)
pin_to_core
take_user
# The work folder is always one of hourvane-judge's own: one left by an earlier try of this job
# goes.
[ ! -e "$work" ] || rm -rf "$work"
{ mkdir -p "$(dirname "$work")" && mkdir "$work" && mkdir "$work/reports" "$work/outputs"; } || { echo "hourvane-judge: $name: cannot make the work folder $work" >&2; exit 1; }
work=$(cd "$work" && pwd)
hidden_folders
run_hide=$hide
make_run_folder
cd "$run" || fail "cannot enter the run folder $run"

# The judge's profit table, found in any letter case, is the program's to read and is put
# back before each test of profit is scored: what the program wrote in its place counts for
# nothing.
any_case PROFIT.DAT
table_pattern=$pattern
table=
for candidate in "$answers"/$table_pattern; do
    [ -f "$candidate" ] && { table=$candidate; break; }
done
put_table() {
    remove_all "$table_pattern"
    [ -z "$table" ] || { cp "$table" PROFIT.DAT && chmod 444 PROFIT.DAT; } ||
        fail "cannot copy the profit table into the run folder"
}
put_table
any_case TEMP
temp_pattern=$pattern
any_case 'TEMP.$$$'
temp_save_pattern=$pattern

judged=0
# The output and the standard error of the test judged last, kept when the next test's files
# are laid out. Every run writes its standard error to one file, kept under the test's name
# unless it stayed empty.
keep_from=- keep_as=- errors=$work/outputs/.stderr errors_as=-
while [ $# -ge 6 ]; do
    task=$1 seconds=$2 mark=$3 tests=$4 memory=$5 checker=$6
    shift 6
    [ "$memory" != - ] || memory=
    program_of "$task"
    program=./program/${chosen:-$task}
    any_case "$task.res"
    output_pattern=$pattern
    any_case "$task.in"
    input_pattern=$pattern
    test=1
    while [ "$test" -le "$tests" ]; do
        # The input made anew, readable by the program whatever the input's own mode, and the
        # last test's output kept in outputs/ at the same time; what the program left under
        # either name in any letter case goes.
        input=/dev/null input_from=-
        if [ -f "$contest/inputs/$task.i$test" ]; then
            input=$contest/inputs/$task.i$test input_from=$input
        fi
        if [ "$input_from$keep_from$errors_as" != --- ] || [ -e "$task.in" ] || [ -L "$task.in" ]; then
            "$files" "$keep_from" "$keep_as" "$input_from" "$task.in" "$errors" "$errors_as" ||
                fail "cannot lay out the test's input $task.in"
        fi
        keep_from=- keep_as=- errors_as=-
        remove_all "$output_pattern"
        [ "$input_from" != - ] || remove_all "$input_pattern"
        run_report=$work/reports/$task.$test.run
        test_report=$work/reports/$task.$test.test
        [ "$mode" != box ] || hide_other_runs
        status=0
        run_program "$seconds" "$program" "$input" "$run_report" "$memory" "$errors" ||
            status=$?
        [ "$status" -eq 0 ] || fail "Hourvane ended with status $status"
        [ -f "$run_report" ] || fail "Hourvane wrote no run report (does it know HOURVANE_REPORT?)"
        report_value ticks "$run_report"
        printf '%s\r\n' "$value" >> "$work/Hourvane.Txt" || fail "cannot append to $work/Hourvane.Txt"
        # Only a program that ended by itself, in time and with exit code 0, is judged: its
        # output is kept, and one of any letter case counts for nothing.
        report_value status "$run_report"
        checker_verdict=
        if [ "$value" != OK ]; then
            keep_output "$task" "$test"
            remove_all "$output_pattern"
        elif [ "$checker" != exact ]; then
            keep_output "$task" "$test"
            check_output "$task" "$test" "$input" "$answers/$task.r$test"
        fi
        # The scoreboard is the judge's copy, never what the program left under its name.
        remove_all "$temp_pattern"
        remove_all "$temp_save_pattern"
        if [ -f "$work/TEMP" ]; then
            { cp "$work/TEMP" TEMP && chmod 644 TEMP; } || fail "cannot copy the scoreboard into the run folder"
        fi
        [ "$task" != profit ] || put_table
        status=0
        stop_line=$(SCORER_REPORT=$test_report TASK=$task NO=$test MARK=$mark RES=$answers \
            "$SCORER" < /dev/null 2> /dev/null) || status=$?
        if [ "$status" -ne 0 ]; then
            value=
            [ ! -f "$test_report" ] || report_value message "$test_report"
            reason=$value
            stop_line=$(printf '%s' "$stop_line" | tr -d '\r')
            fail "scorer ended with status $status${reason:+: $reason}${stop_line:+ ($stop_line)}"
        fi
        [ -f "$test_report" ] || fail "scorer wrote no test report (does it know SCORER_REPORT?)"
        { cp TEMP "$work/TEMP.new" && mv "$work/TEMP.new" "$work/TEMP"; } 2>/dev/null ||
            fail "cannot keep the scoreboard in $work (disk full?)"
        if [ "$checker" = exact ]; then
            keep_from=$task.res keep_as=$work/outputs/$task.$test.res
        else
            record_check "$task" "$test_report"
        fi
        errors_as=$work/outputs/$task.$test.stderr
        test=$((test + 1))
        judged=$((judged + 1))
    done
done
[ "$keep_from$errors_as" = -- ] || "$files" "$keep_from" "$keep_as" - "$task.in" "$errors" "$errors_as" ||
    fail "cannot keep the last test's output and standard error"
totals=
IFS= read -r totals < "$work/TEMP" || true
totals=${totals%"$cr"}
# shellcheck disable=SC2086 # the three totals split at their blanks
set -- $totals 0 0 0
echo "hourvane-judge: $name judged: $(($1 + $2 + $3)) points ($1 $2 $3), $judged tests"
exit 0
