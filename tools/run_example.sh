#!/usr/bin/env bash
# Builds the two programs and the judge's helpers, and judges the bundled example contest with
# them. The build says nothing unless it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_packages.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release &&
    cmake --build build -j "$(nproc)" --target scorer Hourvane judge_helpers; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "run_example.sh: the build failed" >&2
    exit 1
fi
sh examples/contest/judge.sh build
