#!/bin/bash
# A contest as organisers run it, judged by hourvane-judge: 5 tasks of TESTS tests each, 20
# contestants with sources in 5 languages (C, C++, Python 3, Java, JavaScript; 4 contestants
# each), answers on standard output, CPU limits; at --jobs 1 and 7, one hyperfine run, and the
# compile time apart (the sum of every compile's wall time, from the compile reports).
#
# Usage: bench/judge_languages.sh [BUILD_DIR]   (default: build; the toolkit installed from it)
# Environment: TESTS (10), JOBS ("1 7"), ROUNDS (3).
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
tests=${TESTS:-10}
jobs=${JOBS:-1 7}
rounds=${ROUNDS:-3}
for tool in hyperfine parallel cmake; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
judge=$work/prefix/bin/hourvane-judge
contest=$work/contest
mkdir -p "$contest/answers" "$contest/inputs" "$contest/contestants"

# Five tasks of any names; each test's input is two numbers, the answer their sum.
tasks="add plus sum total merge"
: > "$contest/tasks"
for task in $tasks; do
    echo "$task 1.0 1 - tokens answer=stdout" >> "$contest/tasks"
    for number in $(seq 1 "$tests"); do
        echo "$number $((number * 7))" > "$contest/inputs/$task.i$number"
        echo "$((number * 8))" > "$contest/answers/$task.r$number"
    done
done

source_of() { # LANGUAGE
    case $1 in
        c) printf '#include <stdio.h>\nint main(void) { long a, b; if (scanf("%%ld %%ld", &a, &b) != 2) return 1; printf("%%ld\\n", a + b); return 0; }\n' ;;
        cpp) printf '#include <iostream>\nint main() { long a, b; std::cin >> a >> b; std::cout << a + b << "\\n"; }\n' ;;
        py) printf 'a, b = map(int, input().split())\nprint(a + b)\n' ;;
        java) printf 'import java.util.*;\npublic class Main { public static void main(String[] w) { Scanner s = new Scanner(System.in); long a = s.nextLong(), b = s.nextLong(); System.out.println(a + b); } }\n' ;;
        js) printf 'const [a, b] = require("fs").readFileSync(0, "utf8").trim().split(/\\s+/).map(Number);\nconsole.log(a + b);\n' ;;
    esac
}
for language in c cpp py java js; do
    for number in 1 2 3 4; do
        folder=$contest/contestants/$language-$number
        mkdir -p "$folder"
        for task in $tasks; do
            source_of "$language" > "$folder/$task.$language"
        done
    done
done

commands=()
for count in $jobs; do
    commands+=("rm -rf $contest/results; $judge $contest --jobs $count")
done
hyperfine --runs "$rounds" --warmup 1 "${commands[@]}"

# The compile time apart: every compile's wall time in the last run, summed, and per language.
for language in c cpp py java js; do
    awk -F: -v language="$language" '$1 == "time-wall" { sum += $2 } END { printf "compile %s: %.2f s in all\n", language, sum }' \
        "$contest"/results/work/"$language"-*/reports/*.compile
done
awk -F: '$1 == "time-wall" { sum += $2; count++ } END { printf "compile, all: %.2f s over %d compiles\n", sum, count }' \
    "$contest"/results/work/*/reports/*.compile
awk -F, -v all=$((20 * 5 * tests)) '$NF ~ /^AC/ { count++ } END { print "tests accepted: " count " of " all }' "$contest/results/results.csv"
