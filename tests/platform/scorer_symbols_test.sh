#!/bin/sh
# The scorer links the files layer alone: no symbol of the program run, its box or the PC is in
# it. The runner, which links all three, must show them, or the look below would see nothing.
#
# Usage: scorer_symbols_test.sh NM SCORER RUNNER
set -eu
nm_tool=$1 scorer=$2 runner=$3
pattern='g_linux_pc_calls|g_linux_program_calls|linux_box_|linux_program_|linux_child_|linux_leftovers_|linux_tick_source_|linux_terminal_|memory_pc_|platform::program_run|platform::interrupt_'

symbols() { "$nm_tool" -C "$1" | grep -E "$pattern" || true; }

found=$(symbols "$scorer")
if [ -n "$found" ]; then
    echo "the scorer holds symbols of the program run, the box or the PC:" >&2
    echo "$found" | head -20 >&2
    exit 1
fi
for wanted in 'linux_box_start' 'linux_program_end_everything' 'linux_tick_source_' 'platform::program_run'; do
    if ! symbols "$runner" | grep -q "$wanted"; then
        echo "the runner holds no $wanted: the look for symbols sees nothing" >&2
        exit 1
    fi
done
