#!/usr/bin/env bash
# Start-up cost of the runtime: wall time (median and best of N runs) and
# peak RSS (largest of the runs, by /usr/bin/time) of a trivial program
# headless, without a display, and with a window on Qt's offscreen platform.
# Each run is a fork of this shell that sets the run's environment and execs
# the program (no `env` or `date` processes in the timing); the "launch" row
# is /bin/true under the same harness: what starting any process costs here.
# Usage: bench/startup.sh [ZIRKO] [RUNS]   (ZIRKO defaults to build/zirko)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
zirko=${1:-$top/build/zirko}
runs=${2:-20}
prog=$top/bench/startup/trivial.zt

run_once() {  # command, then env assignments
  local cmd=$1; shift
  (
    unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ZIRKO_HEADLESS
    for a in "$@"; do export "${a?}"; done
    exec "$cmd" "$prog" >/dev/null 2>&1
  ) || true
}

measure() {  # label, command, then env assignments for the run
  local label=$1 cmd=$2; shift 2
  local times=() rss=0
  for _ in $(seq "$runs"); do
    local m
    m=$(
      unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM ZIRKO_HEADLESS
      for a in "$@"; do export "${a?}"; done
      /usr/bin/time -f '%M' "$cmd" "$prog" 2>&1 >/dev/null | tail -1
    ) || true
    [[ $m =~ ^[0-9]+$ ]] && [ "$m" -gt "$rss" ] && rss=$m
    local t0=$EPOCHREALTIME
    run_once "$cmd" "$@"
    local t1=$EPOCHREALTIME
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", (b-a)*1000}')")
  done
  local sorted median best
  sorted=$(printf '%s\n' "${times[@]}" | sort -g)
  best=$(echo "$sorted" | head -1)
  median=$(echo "$sorted" | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
  printf '%-14s %9.2f ms %9.2f ms %8.1f MB\n' "$label" "$median" "$best" "$(awk -v k="$rss" 'BEGIN{print k/1024}')"
}

printf '%-14s %12s %12s %11s\n' run median best peak-RSS
measure launch /bin/true
measure headless "$zirko" ZIRKO_HEADLESS=1
measure no-display "$zirko"
measure qt-offscreen "$zirko" QT_QPA_PLATFORM=offscreen
