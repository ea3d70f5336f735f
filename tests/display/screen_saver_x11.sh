#!/usr/bin/env bash
# Full screen keeps the screen saver off: under an X server of the test's
# own (Xvfb) whose screen saver starts after 1 idle second, the saver does
# not start for 2.5 s while the program is full screen, starts once the
# program is windowed again, and is held off again while the main window is
# topmost with neither frame nor caption. Skipped (77) without Xvfb, xwininfo or the X
# libraries the probe loads.
set -u
zirko=$1
probe=$2
prog=$3
case $prog in /*) ;; *) prog=$PWD/$prog ;; esac
case $zirko in /*) ;; */*) zirko=$PWD/$zirko ;; esac
case $probe in /*) ;; */*) probe=$PWD/$probe ;; esac
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null || { echo "no Xvfb or xwininfo"; exit 77; }
work=$(mktemp -d)
xpid=
zpid=
cleanup() {
  [ -n "$zpid" ] && kill "$zpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*" >&2; [ -f out.txt ] && cat out.txt >&2; exit 1; }

# A display number nobody uses.
n=
for d in $(seq 161 230); do
  if [ ! -e "/tmp/.X11-unix/X$d" ] && [ ! -e "/tmp/.X$d-lock" ]; then n=$d; break; fi
done
[ -n "$n" ] || fail "no free display number"
# -noreset: the saver's time-out stays when the probe disconnects.
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$n" ] || fail "Xvfb did not start"
export DISPLAY=":$n"
"$probe" timeout 1
code=$?
[ "$code" = 77 ] && exit 77
[ "$code" = 0 ] || fail "cannot set the screen saver's time-out"

# The probe itself: without the program the saver starts.
seen=$("$probe" watch 4000) || fail "probe"
[ "$seen" = on ] || fail "the saver does not start by itself: $seen"

# Whether the window named after the program covers the whole screen.
covers() {
  local info
  info=$(xwininfo -name "Screen saver test" 2>/dev/null) || return 1
  printf '%s\n' "$info" | grep -q 'Width: 1024' && printf '%s\n' "$info" | grep -q 'Height: 768'
}

# The X11 keyboard library hands strndup buffers without a terminator, which
# a sanitizer's strict string checks take for an overflow.
# The hold through the session bus has a test of its own: here it asks a
# bus that is not there, never the session's.
env -u ZIRKO_HEADLESS -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
  DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
  timeout 120 "$zirko" "$prog" >out.txt 2>&1 &
zpid=$!
# Until the program says that the change is made (and its pump has passed).
made() {
  for _ in $(seq 600); do
    [ -d "$1" ] && return 0
    kill -0 "$zpid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  fail "the program did not get to \"$1\""
}
made full
for _ in $(seq 300); do covers && break; sleep 0.1; done
covers || fail "no full-screen window"

# The saver stays off for 2.5 s of idle time ($1 says when).
held_off() {
  local seen
  seen=$("$probe" watch 2500) || fail "probe"
  case $seen in
    off*) idle=${seen#off }; [ "$idle" -ge 2000 ] || fail "idle only $idle ms $1" ;;
    *) fail "the saver started $1" ;;
  esac
}
held_off "while full screen"

touch windowed
made window
for _ in $(seq 300); do covers || break; sleep 0.1; done
covers && fail "the window stayed full screen"
seen=$("$probe" watch 4000) || fail "probe"
[ "$seen" = on ] || fail "the saver is still held off after full screen: $seen"

touch bare
made topmost
held_off "with a topmost window without frame and caption"

touch done
wait "$zpid"
code=$?
zpid=
[ "$code" = 0 ] || fail "the run ended with $code"
echo "the screen saver stayed off in full screen, started after it and stayed off with a bare topmost window"
