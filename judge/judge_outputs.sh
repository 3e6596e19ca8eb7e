# shellcheck shell=sh
# shellcheck disable=SC2154 # work, checker, contest and HOURVANE are the sourcing job's
# Sourced by judge_contestant.sh: what a job keeps of each test in the work folder's outputs/
# (the program's output TASK.TEST.res and its standard error TASK.TEST.stderr unless empty,
# each at most what HOURVANE_OUTPUT lets the program write), and the checkers that judge an
# output beyond byte for byte. The scorer stays the judge of record: a checker's verdict reaches it as what
# it compares, the answer itself for an accepted output and one byte unlike the answer for a
# rejected one. The file work runs in the small program hourvane-judge-files, once a test;
# a checker's test adds the checker and one more of it.

cr=$(printf '\r')

# Where the judge's own programs are (the checkers, hourvane-judge-files):
# HOURVANE_JUDGE_LIBEXEC, else beside this job (installed in libexec/hourvane-judge), else in
# the libexec/hourvane-judge beside the runner's bin/.
find_judge_programs() {
    libexec=${HOURVANE_JUDGE_LIBEXEC:-}
    if [ -z "$libexec" ]; then
        case $0 in
            */*) libexec=${0%/*} ;;
            *) libexec=. ;;
        esac
    fi
    if [ ! -x "$libexec/hourvane-judge-files" ]; then
        runner_path=$(command -v "$HOURVANE" 2>/dev/null) || runner_path=
        libexec=${runner_path%/bin/*}/libexec/hourvane-judge
    fi
    files=$libexec/hourvane-judge-files
}

# Keeps the output that the test just run left, when it is a file of its own, in outputs/;
# removes anything else of that name (a link, a folder), which then counts as no output.
keep_output() { # TASK TEST
    "$files" "$1.res" "$work/outputs/$1.$2.res" || fail "cannot keep the output $1.res"
}

# With the task's checker (not exact), judges the kept output of a run that ended OK and lays
# TASK.res for the scorer: the answer when accepted, one byte unlike the answer's first when
# rejected, nothing when there was no output. Sets checker_verdict and checker_words (the
# checker's first line, on either of its outputs). A checker that ends otherwise than 0, 1 or
# 2 stops the contestant's judging.
check_output() { # TASK TEST INPUT ANSWER
    checker_verdict='' checker_words=''
    [ "$checker" != exact ] || return 0
    kept=$work/outputs/$1.$2.res
    [ -f "$kept" ] || return 0
    case $checker in
        lines|tokens) set -- "$libexec/hourvane-check-$checker" "$1" "$2" "$3" "$4" ;;
        float:*) set -- "$libexec/hourvane-check-float" "$1" "$2" "$3" "$4" "${checker#float:}" ;;
        program:*) set -- "$contest/${checker#program:}" "$1" "$2" "$3" "$4" ;;
    esac
    checker_program=$1 answer=$5
    words_file=$work/reports/$2.$3.words
    check_status=0
    if [ $# -eq 6 ]; then
        "$checker_program" "$4" "$kept" "$answer" "$6" > "$words_file" 2>&1 < /dev/null || check_status=$?
    else
        "$checker_program" "$4" "$kept" "$answer" > "$words_file" 2>&1 < /dev/null || check_status=$?
    fi
    checker_words=
    IFS= read -r checker_words < "$words_file" || true
    checker_words=${checker_words%"$cr"}
    case $check_status in
        0)
            checker_verdict=accepted
            "$files" - - "$answer" "$2.res" || fail "cannot lay out the answer as $2.res" ;;
        1|2)
            if [ "$check_status" -eq 1 ]; then checker_verdict=wrong-answer; else checker_verdict=presentation-error; fi
            first_line=
            IFS= read -r first_line < "$answer" || true
            case $first_line in
                x*) printf y > "$2.res" ;;
                *) printf x > "$2.res" ;;
            esac ;;
        *) fail "the checker $checker_program failed (status $check_status)${checker_words:+: $checker_words}" ;;
    esac
}

# Adds the checker's verdict and words to the test report the scorer wrote, and removes the
# stand-in: it holds the answer.
record_check() { # TASK REPORT
    [ -n "$checker_verdict" ] || return 0
    printf 'checker-verdict:%s\nchecker-message:%s\n' "$checker_verdict" "$checker_words" >> "$2"
    rm -f "$1.res"
}
