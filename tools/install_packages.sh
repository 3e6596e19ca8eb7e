#!/usr/bin/env bash
# Installs the Debian packages the toolkit's build and tests need, when any is missing.
set -euo pipefail

packages=(cmake make g++ g++-multilib libgtest-dev python3 binutils dosbox)
# The lint of the project's own files: clang-format, shellcheck, pyflakes.
packages+=(clang-format shellcheck pyflakes3)
# hourvane-judge: GNU parallel, and rsync, ssh and sshd to judge over machines; chromium shows
# its page in the tests, and pdftoppm (poppler-utils) its printed page; nodejs runs a
# contestant of the tests.
packages+=(parallel rsync openssh-client openssh-server chromium poppler-utils nodejs)
# uidmap: newuidmap and newgidmap, with which a judge who is not root runs each job slot's
# programs as a subordinate id of its own.
packages+=(uidmap)
# hourvane-judge reads problem packages' problem.yaml and testdata.yaml with python3-yaml.
packages+=(python3-yaml)
# The compilers of the judge's languages table that its tests compile with: Java, Rust and
# Pascal (C, C++, Python 3 and Node.js are above).
packages+=(default-jdk-headless rustc fp-compiler)
if [ "${1:-}" = "--bench" ]; then
  # bubblewrap: the box's peer in bench/box_bench.sh.
  packages+=(hyperfine time bubblewrap)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
