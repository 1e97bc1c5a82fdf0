#!/usr/bin/env bash
# CPU of the idle program in each state, measured from outside: the main
# window (korvath_bench_idle_app) runs against korvath-emu in another process,
# so the emulator's work is not counted. For each state and run the program
# is started, left to settle, then its threads' CPU times are read from
# /proc/<pid>/task/*/stat before and after the measuring window. Prints, per
# state, min/median/max of the program's CPU (percent of one core) and the
# median per thread (UI = the main thread; other threads by name), with the
# load average seen at the start of each run.
#   bench/app/idle_cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [STATES...]
# Defaults: build-rel, 20 s, 3 runs, every state. Needs a display: without
# DISPLAY it runs itself under xvfb-run. IDLE_CPU_VERBOSE=1 prints every
# run's split as well.
set -euo pipefail
build=${1:-build-rel}
seconds=${2:-20}
runs=${3:-3}
shift $(( $# > 3 ? 3 : $# ))
states=("$@")
if [ ${#states[@]} -eq 0 ]; then
  states=(mouse keyboard pad headset hidden handed-away animated-visible animated-hidden none)
fi
if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$seconds" "$runs" "${states[@]}"
fi

app=$build/bin/korvath_bench_idle_app
emu=$build/bin/korvath-emu
[ -x "$app" ] && [ -x "$emu" ] || { echo "build korvath_bench_idle_app and korvath-emu in $build first"; exit 1; }
scratch=$(mktemp -d)
emu_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export KORVATH_DATA_DIR=${KORVATH_DATA_DIR:-$build/bin}
export XDG_RUNTIME_DIR=$scratch/run XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
ticks=$(getconf CLK_TCK)

# Per thread of $1: "tid name utime+stime" (the name may hold spaces: it
# sits between the first '(' and the last ')').
thread_times() {
  local task
  for task in /proc/"$1"/task/*; do
    local stat
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    local name=${stat#*(}
    name=${name%)*}
    local rest=${stat##*) }
    # After ") ": state is field 3, utime field 14, stime field 15.
    set -- $rest
    echo "${task##*/} ${name// /_} $(( ${12} + ${13} ))"
  done
}

start_emulator() {
  local products=$1
  rm -rf "$scratch/emu" "$scratch/emu.out"
  mkfifo "$scratch/emu.in" 2>/dev/null || true
  # The emulator reads commands from its input; keep it open and empty.
  sleep infinity >"$scratch/emu.in" &
  local holder=$!
  "$emu" --root "$scratch/emu" $products <"$scratch/emu.in" >"$scratch/emu.out" 2>&1 &
  emu_pid=$!
  until grep -q KORVATH_DEV_ROOT "$scratch/emu.out" 2>/dev/null; do
    kill -0 "$emu_pid" 2>/dev/null || { echo "korvath-emu ended early"; cat "$scratch/emu.out"; exit 1; }
    sleep 0.05
  done
  eval "export $(grep KORVATH_SYSFS_ROOT "$scratch/emu.out")"
  eval "export $(grep KORVATH_DEV_ROOT "$scratch/emu.out")"
  echo "$holder" >"$scratch/holder.pid"
}

stop_emulator() {
  kill "$emu_pid" 2>/dev/null || true
  wait "$emu_pid" 2>/dev/null || true
  emu_pid=
  kill "$(cat "$scratch/holder.pid")" 2>/dev/null || true
  rm -f "$scratch/emu.in"
}

median() { sort -g | awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]; else print 0}'; }

printf '%-17s %7s %7s %7s  %-14s  %s\n' state min median max "load (1 min)" "per thread (median % of one core)"
for state in "${states[@]}"; do
  totals=()
  loads=()
  : >"$scratch/threads.$state"
  for run in $(seq "$runs"); do
    if [ "$state" = none ]; then start_emulator ""; else start_emulator "mouse keyboard pad headset"; fi
    rm -rf "$scratch/data" "$scratch/config"
    # Removed first: the new program's output file is made by its own shell,
    # which may come after the wait below has read the last run's "ready".
    rm -f "$scratch/app.out"
    "$app" "$state" >"$scratch/app.out" 2>"$scratch/app.err" &
    app_pid=$!
    until grep -q ready "$scratch/app.out" 2>/dev/null; do
      kill -0 "$app_pid" 2>/dev/null || { echo "$state: the program ended early"; cat "$scratch/app.err"; exit 1; }
      sleep 0.05
    done
    sleep 1
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
    thread_times "$app_pid" >"$scratch/before"
    sleep "$seconds"
    thread_times "$app_pid" >"$scratch/after"
    kill -0 "$app_pid" 2>/dev/null || { echo "$state: the program ended while measured"; cat "$scratch/app.err"; exit 1; }
    main_pid=$app_pid
    kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
    app_pid=
    stop_emulator
    # Per thread: the UI thread is the one whose id is the process id.
    awk -v main="$main_pid" \
        -v secs="$seconds" -v hz="$ticks" '
      NR == FNR { t[$1] = $3; next }
      { d = $3 - ($1 in t ? t[$1] : 0); name = ($1 == main) ? "UI" : $2; sum[name] += d; total += d }
      END {
        for (n in sum) printf "%s %.2f\n", n, 100 * sum[n] / (secs * hz)
        printf "TOTAL %.2f\n", 100 * total / (secs * hz)
      }' "$scratch/before" "$scratch/after" >"$scratch/result"
    totals+=("$(awk '$1 == "TOTAL" {print $2}' "$scratch/result")")
    if [ -n "${IDLE_CPU_VERBOSE:-}" ]; then
      echo "  $state run $run: $(sort -k2 -gr "$scratch/result" | awk '$2 >= 0.05 {printf "%s %s  ", $1, $2}')"
    fi
    grep -v '^TOTAL' "$scratch/result" >>"$scratch/threads.$state"
  done
  sorted=$(printf '%s\n' "${totals[@]}" | sort -g)
  min=$(echo "$sorted" | head -1)
  max=$(echo "$sorted" | tail -1)
  med=$(echo "$sorted" | median)
  split=$(awk '{print $1}' "$scratch/threads.$state" | sort -u | while read -r name; do
    value=$(awk -v n="$name" '$1 == n {print $2}' "$scratch/threads.$state" | median)
    if awk -v v="$value" 'BEGIN {exit !(v >= 0.05)}'; then echo "$name $value"; fi
  done | sort -k2 -gr | awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2} END {if (!NR) printf "-"}')
  printf '%-17s %6.2f%% %6.2f%% %6.2f%%  %-14s  %s\n' "$state" "$min" "$med" "$max" "$(IFS=/; echo "${loads[*]}")" "$split"
done
