#!/usr/bin/env bash
# Checks the project's own files: C++ against .clang-format, shell scripts with shellcheck,
# Python with pyflakes. Prints what it finds and fails when anything is found.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

status=0
cxx=() shell=() python=()
while IFS= read -r -d '' file; do
    case "$file" in
        *.cpp | *.h) cxx+=("$file") ;;
        *.sh) shell+=("$file") ;;
        *.py) python+=("$file") ;;
        *)
            case "$(head -c 64 "$file" 2>/dev/null | head -n 1)" in
                '#!'*python*) python+=("$file") ;;
                '#!'*sh) shell+=("$file") ;;
            esac
            ;;
    esac
done < <(git ls-files -z)

if ! clang-format --dry-run --Werror "${cxx[@]}"; then
    echo "lint: C++ files differ from .clang-format (clang-format -i FILE mends them)"
    status=1
fi
if ! shellcheck --severity=style "${shell[@]}"; then
    echo "lint: shellcheck found the above"
    status=1
fi
if ! pyflakes3 "${python[@]}"; then
    echo "lint: pyflakes found the above"
    status=1
fi
[ "$status" -eq 0 ] && echo "lint: ${#cxx[@]} C++, ${#shell[@]} shell and ${#python[@]} Python files clean"
exit "$status"
