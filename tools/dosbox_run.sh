#!/usr/bin/env bash
# Runs a batch file under headless DOSBox: FOLDER is drive C: and the current directory, BATCH
# (a file in FOLDER) runs, and DOSBox ends when it has. No window, no sound.
#
# Usage: tools/dosbox_run.sh FOLDER BATCH [SECONDS]
#   SECONDS  the longest the whole run may take (default 120); DOSBox is killed after it and
#            the script ends with status 124.
set -euo pipefail

folder=$(cd "$1" && pwd)
batch=$2
seconds=${3:-120}

config=$(mktemp --suffix=.conf)
home=$(mktemp -d)
trap 'rm -rf "$config" "$home"' EXIT
cat >"$config" <<'CONF'
[sdl]
usescancodes=false
[render]
frameskip=0
[cpu]
core=auto
# About a fast 386: the machine does not spin a host core at full speed while DOS waits.
cycles=fixed 30000
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=false
ems=false
umb=false
[autoexec]
CONF

# DOSBox keeps its own settings under HOME: a fresh one leaves the user's alone.
HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -s KILL "$seconds" dosbox -conf "$config" \
    -c "mount c \"$folder\"" -c "c:" -c "call $batch" -c "exit" >"$home/dosbox.log" 2>&1 || {
  status=$?
  [ "$status" -eq 137 ] && { echo "dosbox_run: DOSBox did not end within $seconds s" >&2; exit 124; }
  cat "$home/dosbox.log" >&2
  exit "$status"
}
