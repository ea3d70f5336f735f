#!/usr/bin/env bash
# A program plays a sound through the audio output on SDL's dummy driver,
# at the real pace, and sees it end; with no audio driver to be had it runs
# on silently, saying nothing. Usage: sound_device_test.sh ZIRKO
set -u
zirko=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZIRKO_CONFIG_HOME=$work/config LC_ALL=C ZIRKO_HEADLESS=1
cd "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cat >play.zt <<'ZT'
languages: en=9:1252
bool playing_at_start = false
bool playing_after = true
function main
  body:
    sound_play
      sound_play_sound
        sound_tone
          sound_tone_freq
            440
          sound_tone_len
            0.3
    playing_at_start
      sound_playing
    wait
      3
    playing_after
      sound_playing
ZT
out=$(SDL_AUDIODRIVER=dummy timeout 60 "$zirko" --dump play.zt 2>&1) || fail "the run failed: $out"
grep -qx "playing_at_start = true" <<<"$out" || fail "no sound started on the dummy driver: $out"
grep -qx "playing_after = false" <<<"$out" || fail "the sound did not end: $out"
out=$(SDL_AUDIODRIVER=no-such-driver timeout 60 "$zirko" --dump play.zt 2>&1) || fail "the silent run failed: $out"
grep -qx "playing_at_start = false" <<<"$out" || fail "a sound played without a driver: $out"
# ALSA without a device to open (an empty configuration) complains on
# stderr unless the runtime quietens it: the run stays silent there too.
: >empty-alsa.conf
err=$(SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=$work/empty-alsa.conf timeout 60 "$zirko" --dump play.zt 2>&1 >/dev/null) ||
  fail "the run without an ALSA device failed: $err"
[ -z "$err" ] || fail "the run without an ALSA device wrote to stderr: $err"
exit 0
