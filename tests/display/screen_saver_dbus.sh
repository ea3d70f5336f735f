#!/usr/bin/env bash
# Full screen holds the screen saver off through the session bus: on a
# private bus of the test's own, a stand-in screen-saver service
# (fake_screen_saver) sees Inhibit when the program goes full screen,
# UnInhibit with the same cookie when it is windowed again, and the same
# for a topmost window with neither frame nor caption. Also: the older
# object path alone, a cookie of the wrong type, no service, no bus, and a
# service that never answers; in each the run goes on, says nothing and
# never waits long. Runs on Qt's offscreen platform. Skipped (77) without
# dbus-daemon.
set -u
zirko=$1
fake=$2
prog=$3
case $prog in /*) ;; *) prog=$PWD/$prog ;; esac
case $zirko in /*) ;; */*) zirko=$PWD/$zirko ;; esac
case $fake in /*) ;; */*) fake=$PWD/$fake ;; esac
command -v dbus-daemon >/dev/null || { echo "no dbus-daemon"; exit 77; }
work=$(mktemp -d)
bpid=
fpid=
zpid=
stop() {
  [ -n "$zpid" ] && kill "$zpid" 2>/dev/null && wait "$zpid" 2>/dev/null
  [ -n "$fpid" ] && kill "$fpid" 2>/dev/null && wait "$fpid" 2>/dev/null
  [ -n "$bpid" ] && kill "$bpid" 2>/dev/null && wait "$bpid" 2>/dev/null
  zpid= fpid= bpid=
}
cleanup() { stop; rm -rf "$work"; }
trap cleanup EXIT

fail() {
  echo "FAIL ($case): $*" >&2
  for f in out.txt calls.txt; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# A bus that starts no services of the machine: only what the test runs.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# Until the program says the change is made and its pump has passed; at
# most 10 s, far below the 25 s a call without a time-out of its own would
# wait for a service that never answers.
made() {
  for _ in $(seq 100); do
    [ -d "$1" ] && return 0
    kill -0 "$zpid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  fail "the program did not get to \"$1\" within 10 s"
}
# Until the service has written the line $1 (at most 5 s).
seen() {
  for _ in $(seq 50); do
    grep -qx -- "$1" calls.txt && return 0
    sleep 0.1
  done
  fail "the service never saw \"$1\""
}

# case | the service's mode ("-": none, "nobus": no bus at all) | calls
# the service must have seen in the end.
A="Inhibit /org/freedesktop/ScreenSaver zirko Full screen"
U="UnInhibit /org/freedesktop/ScreenSaver"
O="Inhibit /ScreenSaver zirko Full screen"
P="UnInhibit /ScreenSaver"
cases=(
  "holds|answer|$A 41;$U 41;$A 42;$U 42"
  "older object path|old-path|$O 41;$P 41;$O 42;$P 42"
  "cookie of the wrong type|bad-cookie|$A 41;$A 42"
  "service that never answers|silent|$A 41"
  "no service|-|"
  "no bus|nobus|"
)

for row in "${cases[@]}"; do
  IFS='|' read -r case mode expect <<<"$row"
  dir="$work/run"
  rm -rf "$dir"
  mkdir "$dir"
  cd "$dir" || exit 1
  : >calls.txt
  env_bus=()
  if [ "$mode" = nobus ]; then
    # Neither a named bus nor the user's bus socket.
    mkdir runtime
    env_bus=(-u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$dir/runtime")
  else
    dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >address.txt 2>bus.err &
    bpid=$!
    for _ in $(seq 100); do [ -s address.txt ] && break; sleep 0.1; done
    address=$(head -n1 address.txt)
    [ -n "$address" ] || fail "dbus-daemon did not start"
    env_bus=(DBUS_SESSION_BUS_ADDRESS="$address")
    if [ "$mode" != - ]; then
      "$fake" "$address" "$mode" >calls.txt 2>fake.err &
      fpid=$!
      seen ready
    fi
  fi
  env -u ZIRKO_HEADLESS -u WAYLAND_DISPLAY -u DISPLAY "${env_bus[@]}" QT_QPA_PLATFORM=offscreen \
    timeout 120 "$zirko" "$prog" >out.txt 2>&1 &
  zpid=$!
  made full
  case $mode in answer | old-path) seen "${expect%%;*}" ;; esac
  touch windowed
  made window
  case $mode in
    answer) seen "$U 41" ;;
    old-path) seen "$P 41" ;;
  esac
  touch bare
  made topmost
  touch done
  wait "$zpid"
  code=$?
  zpid=
  [ "$code" = 0 ] || fail "the run ended with $code"
  # The last release goes out as the run ends.
  case $mode in answer | old-path) seen "${expect##*;}" ;; esac
  [ -s out.txt ] && fail "the run printed something"
  got=$(grep -v -x ready calls.txt | paste -sd';')
  [ "$got" = "$expect" ] || fail "the service saw \"$got\", not \"$expect\""
  stop
  cd "$work" || exit 1
done
echo "the session bus's screen saver was held and released with its cookie; without it the run went on"
