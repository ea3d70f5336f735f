#!/usr/bin/env bash
# Runs each benchmark program beside its Lua 5.4 and Python 3 equivalents
# and prints the times (best of N runs) and the ratios to Lua. The runtime
# runs with its real clock and without a window, as a program runs for a user.
# Usage: bench/run_compare.sh [ZIRKO] [RUNS]   (ZIRKO defaults to build/zirko)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
zirko=${1:-$top/build/zirko}
runs=${2:-3}

best() {  # best wall time in seconds of running "$@" $runs times
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    local t
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  printf '%.3f' "$best"
}

printf '%-24s %9s %9s %9s %12s %12s\n' benchmark zirko lua python zirko/lua zirko/python
for zt in "$top"/bench/*/*.zt; do
  base=${zt%.zt}
  [ -f "$base.lua" ] && [ -f "$base.py" ] || continue
  name=$(basename "$(dirname "$zt")")/$(basename "$base")
  z=$(ZIRKO_HEADLESS=1 best "$zirko" "$zt")
  l=$(best lua5.4 "$base.lua")
  p=$(best python3 "$base.py")
  awk -v n="$name" -v z="$z" -v l="$l" -v p="$p" \
    'BEGIN { printf "%-24s %9s %9s %9s %12.2f %12.2f\n", n, z, l, p, z / l, z / p }'
done
