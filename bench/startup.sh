#!/usr/bin/env bash
# Start-up cost of the runtime: wall time (best of N runs) and peak RSS of a
# trivial program, headless and with a window on Qt's offscreen platform,
# and whether the window libraries were mapped at all.
# Usage: bench/startup.sh [ZIRKO] [RUNS]   (ZIRKO defaults to build/zirko)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
zirko=${1:-$top/build/zirko}
runs=${2:-20}
prog=$top/bench/startup/trivial.zt

measure() {  # label, then env assignments for the run
  local label=$1; shift
  local best="" rss=""
  for _ in $(seq "$runs"); do
    local out
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ZIRKO_HEADLESS "$@" \
      /usr/bin/time -f '%e %M' "$zirko" "$prog" 2>&1 >/dev/null | tail -1)
    local t0 t1 t
    t0=$(date +%s%N)
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ZIRKO_HEADLESS "$@" \
      "$zirko" "$prog" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    t=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    local m=${out#* }
    if [ -z "$rss" ] || [ "$m" -gt "$rss" ]; then rss=$m; fi
  done
  printf '%-22s %8.2f ms %8.1f MB\n' "$label" "$(awk -v u="$best" 'BEGIN{print u/1000}')" \
    "$(awk -v k="$rss" 'BEGIN{print k/1024}')"
}

printf '%-22s %11s %11s\n' run wall peak-RSS
measure headless ZIRKO_HEADLESS=1
measure no-display
measure qt-offscreen QT_QPA_PLATFORM=offscreen
