#!/bin/sh
# One contestant's judging, the job that hourvane-judge hands to GNU parallel: every task and
# test in order, in a fresh work folder, with the run report and the test report of each test
# kept in the work folder's reports/ for the tables, and its output and standard error in
# outputs/ for the judge. One line on standard output when the contestant is judged.
#
# Usage: judge_contestant.sh CONTEST WORK NAME SLOT TASK SECONDS MARK TESTS CHECKER [TASK ...]...
#   CONTEST  the contest folder (contestants/NAME/, answers/, inputs/)
#   WORK     the folder that gets the work folder WORK/NAME
#   SLOT     GNU parallel's job slot: the first core this job tries to pin itself to
#   CHECKER  exact, lines, tokens, float:EPS or program:PATH (PATH in the contest folder)
# Runs $HOURVANE and $SCORER (default: Hourvane and scorer on PATH). Exits 0 when every test was
# judged; otherwise 1 after one line on standard error naming the contestant, task and test.
# HOURVANE_JUDGE_USERS (as root): the users the programs may run as, one per job at once.
set -u
LC_ALL=C
export LC_ALL
umask 022
case $0 in
    */*) . "${0%/*}/judge_outputs.sh" ;;
    *) . ./judge_outputs.sh ;;
esac

contest=$(cd "$1" && pwd) || exit 1
work_root=$2 name=$3 slot=$4
shift 4
: "${HOURVANE:=Hourvane}"
: "${SCORER:=scorer}"
find_judge_programs
programs=$contest/contestants/$name
answers=$contest/answers

fail() {
    echo "hourvane-judge: $name, task $task, test $test: $*" >&2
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

# The program for a task: the file named after it, else the first NAME.* that starts with #!.
# A missing program is run all the same: the runner reports that it could not start it.
program_of() {
    if [ -f "$programs/$1" ]; then
        echo "$programs/$1"
        return
    fi
    for candidate in "$programs/$1".*; do
        [ -f "$candidate" ] || continue
        first_line=
        IFS= read -r first_line < "$candidate" || true
        case $first_line in
            '#!'*) echo "$candidate"; return ;;
        esac
    done
    echo "$programs/$1"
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
    if command -v flock >/dev/null 2>&1; then
        locks=${TMPDIR:-/tmp}/hourvane-judge-cores-$uid
        # As root, where no user of --user can plant a folder of its own first.
        [ "$uid" -ne 0 ] || locks=/run/hourvane-judge-cores
        [ -d "$locks" ] || mkdir -p "$locks" 2>/dev/null
        take_free_lock 9 "$locks" "$@"
    fi
    # With every core held (more jobs than cores), the slot's own.
    [ -n "$taken" ] || eval "taken=\${$(( (slot - 1) % count + 1 ))}"
    taskset -cp "$taken" $$ >/dev/null 2>&1 || true
}

# With HOURVANE_JUDGE_USERS, the user this job's programs run as: the first one free on this
# machine from the job slot on, held by a lock on descriptor 8 as long as this shell lives.
run_user=
take_user() {
    [ -n "${HOURVANE_JUDGE_USERS:-}" ] || return 0
    [ "$uid" -eq 0 ] || fail "--user needs root on $(hostname)"
    command -v flock >/dev/null 2>&1 || fail "--user needs flock (util-linux) on $(hostname)"
    locks=/run/hourvane-judge-users
    { mkdir -p "$locks" && chmod 700 "$locks"; } 2>/dev/null || fail "cannot create $locks"
    # shellcheck disable=SC2086 # the list splits at its spaces
    take_free_lock 8 "$locks" $HOURVANE_JUDGE_USERS
    run_user=$taken
    [ -n "$run_user" ] || fail "no --user is free for this job: one user per job at once on a machine"
    # A numeric user without an entry has the group of the same number, as the runner gives it.
    run_group=$(id -g "$run_user" 2>/dev/null) || run_group=$run_user
}

# The work folder as a job with its own user has it: the user may create files in it (its
# outputs) but, by the sticky bit, not remove or replace the judge's; the scoreboard and the
# run log exist before the first run, so that the program cannot plant its own; the reports,
# which hold bytes of the answers, and PROFIT.DAT are the judge's alone. The programs are
# copied in, as the contestants' folders are closed to the user.
lay_out_for_user() {
    : > TEMP && : > Hourvane.Txt && chmod 644 TEMP Hourvane.Txt && chmod 700 reports &&
        mkdir program && { [ ! -d "$programs" ] || cp -R "$programs/." program/; } &&
        chown -R "root:$run_group" program && chmod -R u=rwX,g=rX,o= program &&
        { [ ! -f PROFIT.DAT ] || chmod 600 PROFIT.DAT; } &&
        chown "root:$run_group" . && chmod 1770 . ||
        fail "cannot lay out the work folder $work for the user $run_user"
    programs=./program
    # Once judged, the folder is closed to every user: the next contestant of this user's
    # job must not read this one's outputs.
    trap 'chown -R root:root "$work" 2>/dev/null; chmod 700 "$work"' EXIT
}

# Hourvane in a session of its own where this job has a controlling terminal: it finds none
# and draws no countdown over the progress bar. A signal that ends this job ends the run
# with it.
new_session=
if (: < /dev/tty) 2>/dev/null; then new_session=setsid; fi
runner=
end_run() {
    if [ -n "$runner" ]; then
        kill -TERM "$runner" 2>/dev/null
        wait "$runner" 2>/dev/null
    fi
    exit 143
}
trap end_run INT TERM HUP

run_program() { # SECONDS PROGRAM TEST INPUT REPORT STDERR
    HOURVANE_REPORT=$5 HOURVANE_USER=$run_user ${new_session:+setsid -w} "$HOURVANE" "$1" "$2" "$3" \
        < "$4" > /dev/null 2> "$6" 8<&- 9<&- &
    runner=$!
    run_status=0
    wait "$runner" || run_status=$?
    runner=
    return "$run_status"
}

task=- test=-
uid=$(id -u)
pin_to_core
take_user
work=$work_root/$name
[ ! -e "$work" ] || rm -rf "$work"
mkdir -p "$work/reports" "$work/outputs" || { task=- test=-; fail "cannot create the work folder $work"; }
cd "$work" || exit 1
work=$(pwd)
[ ! -f "$answers/PROFIT.DAT" ] || cp "$answers/PROFIT.DAT" PROFIT.DAT
[ -z "$run_user" ] || lay_out_for_user

judged=0
# The output of the test judged last, kept when the next test's files are laid out.
keep_from=- keep_as=-
while [ $# -ge 5 ]; do
    task=$1 seconds=$2 mark=$3 tests=$4 checker=$5
    shift 5
    program=$(program_of "$task")
    test=1
    while [ "$test" -le "$tests" ]; do
        # The input made anew, readable by the program whatever the input's own mode (a
        # user's job closes the inputs folder, and what was sent to another machine, to its
        # user); the last test's output kept in outputs/ at the same time.
        input=/dev/null input_from=-
        if [ -f "$contest/inputs/$task.i$test" ]; then
            input=$contest/inputs/$task.i$test input_from=$input
        fi
        if [ "$input_from$keep_from" != -- ] || [ -e "$task.in" ] || [ -L "$task.in" ]; then
            "$files" "$keep_from" "$keep_as" "$input_from" "$task.in" ||
                fail "cannot lay out the test's input $task.in"
        fi
        keep_from=- keep_as=-
        # Only what a program of another task left there: removed.
        [ ! -e "$task.res" ] && [ ! -L "$task.res" ] || rm -rf "$task.res"
        # Named from the work folder: the runner and the scorer look a name up a folder at a
        # time, and a long path through large folders (/tmp) costs them more than the run.
        run_report=reports/$task.$test.run
        test_report=reports/$task.$test.test
        status=0
        run_program "$seconds" "$program" "$test" "$input" "$run_report" \
            "outputs/$task.$test.stderr" || status=$?
        [ "$status" -eq 0 ] || fail "Hourvane ended with status $status"
        [ -f "$run_report" ] || fail "Hourvane wrote no run report (does it know HOURVANE_REPORT?)"
        # Only a program that ended by itself, in time and with exit code 0, is judged; what
        # another run left is kept, and judged as no output.
        report_value status "$run_report"
        checker_verdict=
        if [ "$value" != OK ]; then
            keep_output "$task" "$test"
        elif [ "$checker" != exact ]; then
            keep_output "$task" "$test"
            check_output "$task" "$test" "$input" "$answers/$task.r$test"
        fi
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
        if [ "$checker" = exact ]; then
            keep_from=$task.res keep_as=outputs/$task.$test.res
        else
            record_check "$task" "$test_report"
        fi
        test=$((test + 1))
        judged=$((judged + 1))
    done
done
[ "$keep_from" = - ] || "$files" "$keep_from" "$keep_as" || fail "cannot keep the output $keep_from"
totals=
IFS= read -r totals < TEMP || true
totals=${totals%"$cr"}
# shellcheck disable=SC2086 # the three totals split at their blanks
set -- $totals 0 0 0
echo "hourvane-judge: $name judged: $(($1 + $2 + $3)) points ($1 $2 $3), $judged tests"
exit 0
