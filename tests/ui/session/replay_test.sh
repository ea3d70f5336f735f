#!/usr/bin/env bash
# A session played on the Qt window (synthetic key and mouse events) and
# recorded with --record replays with --input to the same final screenshot,
# headless and on Qt's offscreen platform. A run without the session must
# look different, or the comparison would prove nothing.
set -u
driver=$1 zirko=$2 compare=$3 program=$4 ticks=$5
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "session replay: $*" >&2; cp -r "$out" "${TMPDIR:-/tmp}/zk-session-failed" 2>/dev/null; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u ZIRKO_HEADLESS timeout 60 \
  "$driver" "$program" "$out/session.input" "$out/recorded.png" "$ticks" || fail "the recorded run failed"
for what in key_down mouse "down left" "down right" type; do
  grep -q "^[0-9]* $what" "$out/session.input" || fail "the recording has no '$what' line"
done
env ZIRKO_HEADLESS=1 timeout 60 "$zirko" --input "$out/session.input" --virtual-time \
  --screenshot "$out/headless.png" --ticks "$ticks" "$program" || fail "the headless replay failed"
env -u DISPLAY -u WAYLAND_DISPLAY -u ZIRKO_HEADLESS QT_QPA_PLATFORM=offscreen timeout 60 \
  "$zirko" --input "$out/session.input" --virtual-time --screenshot "$out/qt.png" \
  --ticks "$ticks" "$program" || fail "the Qt replay failed"
env ZIRKO_HEADLESS=1 timeout 60 "$zirko" --screenshot "$out/untouched.png" --ticks "$ticks" \
  "$program" || fail "the run without input failed"
"$compare" "$out/recorded.png" "$out/headless.png" || fail "headless replay differs from the recording"
"$compare" "$out/recorded.png" "$out/qt.png" || fail "Qt replay differs from the recording"
if "$compare" "$out/recorded.png" "$out/untouched.png" 2>/dev/null; then
  fail "the session left no trace in the picture"
fi
exit 0
