#!/usr/bin/env bash
# The main window's handle is the X11 id of its window: under an X server
# of the test's own (Xvfb), the window named after the program's title has
# the id that window_handle gave, and in full screen it covers the whole
# screen of the server (1024 x 768) without a frame. A dialog window's
# handle is the id of the window named after its text, and a button in it
# gives the dialog window's id. Headless, and on desktops without X11 ids,
# every handle is 0. Skipped (77) without Xvfb and xwininfo.
set -u
zirko=$1
prog=$2
case $prog in /*) ;; *) prog=$PWD/$prog ;; esac
case $zirko in /*) ;; */*) zirko=$PWD/$zirko ;; esac
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null || { echo "no Xvfb or xwininfo"; exit 77; }
work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

fail() { echo "FAIL: $*" >&2; exit 1; }
value() { printf '%s\n' "$1" | sed -n "s/^$2 = //p"; }

# Headless: every handle is 0.
touch done
out=$(ZIRKO_HEADLESS=1 timeout 60 "$zirko" --virtual-time --dump "$prog" 2>&1) || fail "headless run: $out"
for v in handle dialog_handle button_handle; do
  [ "$(value "$out" $v)" = 0 ] || fail "headless $v: $out"
done
rm -f done

# A display number nobody uses.
n=
for d in $(seq 91 160); do
  if [ ! -e "/tmp/.X11-unix/X$d" ] && [ ! -e "/tmp/.X$d-lock" ]; then n=$d; break; fi
done
[ -n "$n" ] || fail "no free display number"
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$n" ] || fail "Xvfb did not start"

# The X11 keyboard library hands strndup buffers without a terminator, which
# a sanitizer's strict string checks take for an overflow.
env -u ZIRKO_HEADLESS -u WAYLAND_DISPLAY DISPLAY=":$n" QT_QPA_PLATFORM=xcb \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
  timeout 60 "$zirko" --dump "$prog" >out.txt 2>&1 &
zpid=$!
id=
info=
for _ in $(seq 300); do
  info=$(xwininfo -display ":$n" -name "Handle test" 2>/dev/null)
  id=$(printf '%s\n' "$info" | sed -n 's/.*Window id: \(0x[0-9a-fA-F]*\).*/\1/p')
  if [ -n "$id" ] && printf '%s\n' "$info" | grep -q 'Width: 1024' &&
     printf '%s\n' "$info" | grep -q 'Height: 768'; then
    break
  fi
  kill -0 "$zpid" 2>/dev/null || break
  sleep 0.1
done
dialog_info=$(xwininfo -display ":$n" -name "Handle dialog" 2>/dev/null)
dialog_id=$(printf '%s\n' "$dialog_info" | sed -n 's/.*Window id: \(0x[0-9a-fA-F]*\).*/\1/p')
touch done
wait "$zpid"
code=$?
out=$(cat out.txt)
[ "$code" = 0 ] || fail "X11 run ended with $code: $out"
[ -n "$id" ] || fail "no window named after the program: $out"
printf '%s\n' "$info" | grep -q 'Width: 1024' && printf '%s\n' "$info" | grep -q 'Height: 768' &&
  printf '%s\n' "$info" | grep -q 'Absolute upper-left X:  *0$' &&
  printf '%s\n' "$info" | grep -q 'Absolute upper-left Y:  *0$' || fail "not over the screen: $info"
[ "$(value "$out" handle)" = "$((id))" ] || fail "handle $(value "$out" handle), window $id ($((id)))"
[ -n "$dialog_id" ] || fail "no window named after the dialog: $out"
[ "$(value "$out" dialog_handle)" = "$((dialog_id))" ] || fail "dialog handle $(value "$out" dialog_handle), window $dialog_id ($((dialog_id)))"
[ "$(value "$out" button_handle)" = "$((dialog_id))" ] || fail "button handle $(value "$out" button_handle), dialog window $((dialog_id))"
[ "$dialog_id" != "$id" ] || fail "the dialog has the main window's id"
[ "$(value "$out" handle_none)" = 0 ] || fail "entry 7: $out"
[ "$(value "$out" handle_negative)" = 0 ] || fail "entry -1: $out"
echo "handle $((id)) is the window named after the program, full screen over 1024 x 768"
