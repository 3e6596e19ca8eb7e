#!/bin/sh
# A configure of the source tree where GoogleTest cannot be found succeeds, with the tests off
# and one line saying so.
#
# Usage: configure_without_gtest_test.sh CMAKE SOURCE_DIR
set -eu
cmake_tool=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cmake_tool" -S "$source" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/log" 2>&1; then
    echo "the configure without GoogleTest failed:" >&2
    cat "$work/log" >&2
    exit 1
fi
said=$(grep -c -- '-- GoogleTest not found (Debian: libgtest-dev): the tests are off' "$work/log" || true)
if [ "$said" != 1 ]; then
    echo "the configure said $said times that the tests are off:" >&2
    cat "$work/log" >&2
    exit 1
fi
if [ -e "$work/tests" ]; then
    echo "the tests were configured all the same" >&2
    exit 1
fi
