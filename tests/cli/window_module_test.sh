#!/usr/bin/env bash
# The window libraries are loaded only by a run that makes a window: a run
# without a display, with --headless or ZIRKO_HEADLESS=1 never loads them; a
# run on Qt's offscreen platform does (but not Qt Print Support, which only
# printing loads); and a zirko command whose window module
# is missing runs the program without a window, with one line saying why.
# The same holds for every optional library: a trivial run (headless, or
# without a display) maps only the C and C++ runtime libraries; SDL (through
# the runtime's SDL module), the fonts and the other libraries loaded by name
# are mapped by a run that plays a sound, reads a joystick or draws text.
# The dynamic loader's own report (LD_DEBUG=files) lists every library a run
# loads, those opened on the way included.
set -u
zirko=$1
prog=$2
fail=0
clean=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ZIRKO_HEADLESS)

loads_qt() {  # runs "$@" and says whether it loaded a Qt library; the run must end with 0
  local log
  log=$(LD_DEBUG=files "$@" 2>&1 >/dev/null)
  local code=$?
  if [ $code -ne 0 ]; then echo "run ended with $code: $*" >&2; echo "$log" | grep -v '^ *[0-9]*:' >&2; return 2; fi
  echo "$log" | grep -q 'file=.*libQt6' && return 0
  return 1
}

expect() {  # want (qt|none), label, command...
  local want=$1 label=$2; shift 2
  loads_qt "$@"; local got=$?
  if [ $got -eq 2 ]; then fail=1; return; fi
  if [ "$want" = qt ] && [ $got -ne 0 ]; then echo "FAIL $label: Qt was not loaded" >&2; fail=1; fi
  if [ "$want" = none ] && [ $got -eq 0 ]; then echo "FAIL $label: Qt was loaded" >&2; fail=1; fi
}

expect none "no display" "${clean[@]}" "$zirko" "$prog"
expect none "--headless" "${clean[@]}" QT_QPA_PLATFORM=offscreen "$zirko" --headless "$prog"
expect none "ZIRKO_HEADLESS=1" "${clean[@]}" QT_QPA_PLATFORM=offscreen ZIRKO_HEADLESS=1 "$zirko" "$prog"
expect qt "offscreen window" "${clean[@]}" QT_QPA_PLATFORM=offscreen "$zirko" "$prog"
# Qt Print Support comes with the printing module, at the first printed
# page: a window that never prints does not map it.
if LD_DEBUG=files "${clean[@]}" QT_QPA_PLATFORM=offscreen "$zirko" "$prog" 2>&1 >/dev/null |
    grep -q 'file=.*libQt6PrintSupport'; then
  echo "FAIL offscreen window: Qt Print Support was loaded by a run that prints nothing" >&2; fail=1
fi

# A copy of the command without its module beside it falls back to headless.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$zirko" "$dir/zirko"
if [ ! -e "$(dirname "$zirko")/zirko_qt.so" ]; then
  echo "FAIL: the window module is not beside $zirko" >&2; fail=1
fi
expect none "missing module" "${clean[@]}" QT_QPA_PLATFORM=offscreen "$dir/zirko" "$prog"
msg=$("${clean[@]}" QT_QPA_PLATFORM=offscreen "$dir/zirko" "$prog" 2>&1 >/dev/null)
case $msg in
  "zirko: no window: zirko_qt.so not found; the program runs without one") ;;
  *) echo "FAIL missing module message: '$msg'" >&2; fail=1 ;;
esac

# Start-up maps nothing but these: the C and C++ runtime (and the sanitizer
# runtimes in a sanitizer build).
allowed='^(libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|ld-linux-x86-64|libasan|libubsan)\.so'
libraries_of() {  # runs "$@" and prints the file names of the objects it loaded
  LD_DEBUG=files "$@" 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\) .*/\1/p' |
    sed 's|.*/||' | sort -u
}
only_runtime() {  # label, command...
  local label=$1; shift
  local libs extra
  libs=$(libraries_of "$@")
  if [ -z "$libs" ]; then echo "FAIL $label: LD_DEBUG=files listed nothing" >&2; fail=1; return; fi
  extra=$(echo "$libs" | grep -Ev "$allowed")
  if [ -n "$extra" ]; then echo "FAIL $label: start-up mapped $(echo $extra)" >&2; fail=1; fi
}
maps() {  # pattern, label, command...
  local pattern=$1 label=$2; shift 2
  libraries_of "$@" | grep -Eq "$pattern" || { echo "FAIL $label: $pattern was not mapped" >&2; fail=1; }
}
only_runtime "trivial headless run" "${clean[@]}" ZIRKO_HEADLESS=1 "$zirko" "$prog"
only_runtime "trivial run without a display" "${clean[@]}" "$zirko" "$prog"

cat >"$dir/text.zt" <<'ZT'
languages: en=9:1252
function main
  body:
    textout
      textout_text
        "Ag"
ZT
maps '^libfreetype\.so' "text drawn" "${clean[@]}" ZIRKO_HEADLESS=1 "$zirko" --ticks 2 "$dir/text.zt"
maps '^libfontconfig\.so' "text drawn" "${clean[@]}" ZIRKO_HEADLESS=1 "$zirko" --ticks 2 "$dir/text.zt"
cat >"$dir/tone.zt" <<'ZT'
languages: en=9:1252
function main
  body:
    sound_play
      sound_play_sound
        sound_tone
          sound_tone_freq
            440
          sound_tone_len
            0.1
ZT
cat >"$dir/joystick.zt" <<'ZT'
languages: en=9:1252
real x = 5
function main
  body:
    x
      joystick_x
        1
ZT
if [ -e "$(dirname "$zirko")/zirko_sdl.so" ]; then
  maps '^libSDL2' "sound played" "${clean[@]}" ZIRKO_HEADLESS=1 SDL_AUDIODRIVER=dummy "$zirko" --ticks 2 "$dir/tone.zt"
  maps '^libSDL2' "joystick read" "${clean[@]}" ZIRKO_HEADLESS=1 "$zirko" --ticks 2 "$dir/joystick.zt"
fi
exit $fail
