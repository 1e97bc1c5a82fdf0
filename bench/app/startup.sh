#!/usr/bin/env bash
# Start-up to the first-scan window with every emulated device plugged, and
# the resident memory once the devices are attached. Runs the program
# offscreen in a private runtime and data folder, several times.
#   bench/app/startup.sh [path/to/korvath] [runs]     (default build/bin/korvath, 5)
set -euo pipefail
program=${1:-build/bin/korvath}
runs=${2:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen KORVATH_TRACE=app
export XDG_RUNTIME_DIR=$scratch/run XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
for run in $(seq "$runs"); do
  log=$scratch/trace.$run
  start=$(date +%s%N)
  "$program" --emulate 2>"$log" &
  pid=$!
  # The watcher's first scan posts "Gaming device" 0 0, which shows the window.
  until grep -q "Gaming device 0 0" "$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended early"; cat "$log"; exit 1; }
    sleep 0.005
  done
  shown=$(date +%s%N)
  sleep 2  # let every device attach and its timers run
  rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
  kill -TERM "$pid"; wait "$pid" || true
  echo "run $run: first-scan window after $(( (shown - start) / 1000000 )) ms, resident $(( rss / 1024 )) MB"
done
