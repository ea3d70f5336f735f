#!/usr/bin/env bash
# A session in edit fields played on the Qt widgets (editing keys with
# Shift and Ctrl, a mouse selection, clicks into fields, undo) and recorded
# with --record replays with --input to the same field contents, carets
# and clicked flags, headless and on Qt's offscreen platform. A run without
# the session must end differently, or the comparison would prove nothing.
set -u
driver=$1 zirko=$2 program=$3 ticks=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "edit session replay: $*" >&2; cp -r "$out" "${TMPDIR:-/tmp}/zk-edit-session-failed" 2>/dev/null; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u ZIRKO_HEADLESS timeout 60 \
  "$driver" "$program" "$out/session.input" "$out/recorded.png" "$ticks" edit >"$out/recorded.txt" ||
  fail "the recorded run failed"
# The keys, the focus put into fields by clicks, and the field states the
# desktop's own editing left (the mouse selection, the undo).
for what in "key_down 35" "key_down 16" "focus 2" "focus 3" "caret 1" "text 2"; do
  grep -q "^[0-9]* $what" "$out/session.input" || fail "the recording has no '$what' line"
done
# Typing and editing keys alone replay by themselves: the rich memo and
# the combo box's field, worked only by them and a click at their start,
# need no field state in the recording.
if grep -q "^[0-9]* \(text\|caret\) [34] " "$out/session.input"; then
  fail "the keys typed into the rich memo or the combo box did not replay by themselves"
fi
env ZIRKO_HEADLESS=1 timeout 60 "$zirko" --input "$out/session.input" --virtual-time --dump \
  --ticks "$ticks" "$program" >"$out/headless.txt" || fail "the headless replay failed"
env -u DISPLAY -u WAYLAND_DISPLAY -u ZIRKO_HEADLESS QT_QPA_PLATFORM=offscreen timeout 60 \
  "$zirko" --input "$out/session.input" --virtual-time --dump --ticks "$ticks" "$program" \
  >"$out/qt.txt" || fail "the Qt replay failed"
env ZIRKO_HEADLESS=1 timeout 60 "$zirko" --virtual-time --dump --ticks "$ticks" "$program" \
  >"$out/untouched.txt" || fail "the run without input failed"
diff -u "$out/recorded.txt" "$out/headless.txt" || fail "headless replay differs from the recording"
diff -u "$out/recorded.txt" "$out/qt.txt" || fail "Qt replay differs from the recording"
if cmp -s "$out/recorded.txt" "$out/untouched.txt"; then
  fail "the session left no trace in the fields"
fi
exit 0
