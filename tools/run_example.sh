#!/usr/bin/env bash
# Builds the two programs and judges the bundled example contest with them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target scorer Hourvane
sh examples/contest/judge.sh build
