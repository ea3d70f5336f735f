#!/usr/bin/env bash
# The chat sample end to end: two copies on loopback under scripted input
# with the real clock. Ann starts a new chat and says hello at tick 100;
# Bob waits for a chat, joins it and answers at tick 150. Both copies must
# end with both lines in their chat text, and their screenshots must show
# them (chat.png). Usage: chat_test.sh ZIRKO PNG_COMPARE
set -u
zirko=$1 compare=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$scratch"' EXIT
port=$((20000 + RANDOM % 30000))
for who in ann bob; do
  mkdir -p "$scratch/$who"
  printf '[network]\nBroadcast=127.255.255.255\nAddress=127.0.0.1\nDiscoveryPort=%s\n' "$port" \
    >"$scratch/$who/settings.ini"
done
cat >"$scratch/ann.input" <<'IN'
0 answer button 6     # Yes: a new chat
0 answer text Ann
100 click_window 1    # into the edit field
101 type "hello from Ann"
102 key enter
IN
cat >"$scratch/bob.input" <<'IN'
0 answer button 7     # No: wait for a chat and join it
0 answer text Bob
150 click_window 1
151 type "hi Ann"
152 key enter
IN
run() {  # run WHO
  ZIRKO_HEADLESS=1 ZIRKO_CONFIG_HOME="$scratch/$1" timeout 60 "$zirko" --real-time --dump \
    --input "$scratch/$1.input" --screenshot "$scratch/$1.png" --ticks 200 --sample chat \
    >"$scratch/$1.out" 2>&1
  echo $? >"$scratch/$1.rc"
}
run ann &
sleep 0.5
run bob
wait
failures=0
expected='chat = "Ann: hello from Ann\r\nBob: hi Ann\r\n"'
for who in ann bob; do
  rc=$(cat "$scratch/$who.rc")
  if [ "$rc" != 0 ]; then
    echo "FAIL: $who ended with exit code $rc" >&2
    failures=$((failures + 1))
  fi
  if ! grep -qxF -- "$expected" "$scratch/$who.out"; then
    echo "FAIL: $who's chat is not both lines:" >&2
    grep '^chat = ' "$scratch/$who.out" >&2
    failures=$((failures + 1))
  fi
  if ! "$compare" "$here/chat.png" "$scratch/$who.png"; then
    echo "FAIL: $who's screenshot differs from chat.png" >&2
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || exit 1
echo "both copies show both lines"
