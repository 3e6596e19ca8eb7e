#!/bin/bash
# Runs its arguments as a command with a pseudo-terminal of its own as its controlling terminal
# (script's), its output thrown away; for group_bench.sh. The working folder is kept.
set -euo pipefail
printf -v command '%q ' "$@"
exec script --quiet --return --command "cd $(printf '%q' "$PWD") && $command" /dev/null > /dev/null
