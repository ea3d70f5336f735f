#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from this build
# tree, unpacked into a scratch root with dpkg -x; its zirko runs a sample
# and a program assembled by its zirko-asm, its manual pages render, its
# MIME type and desktop file are valid and its bash completion completes.
# Usage: package_test.sh BUILD_DIR. Exit 77 (skipped) without the Debian tools.
set -u
build=$1
for tool in dpkg-deb dpkg-shlibdeps man cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/install-deps installs dpkg-dev and man-db)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZIRKO_CONFIG_HOME=$work/config ZIRKO_HEADLESS=1 LC_ALL=C
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  fail "cpack -G DEB: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/pkg/zirko_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no .deb: $(ls "$work/pkg")"

# The dependencies come from the shared libraries the binaries link (the C
# and C++ libraries) and from those the runtime loads by name at first use
# (ICU, the codecs, ...); each must name a package of this system, the one
# that holds the library the runtime asks for.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libicu libsndfile1 libfontconfig1; do
  case $depends in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
for dep in $(echo "$depends" | sed 's/([^)]*)//g; s/,/ /g'); do
  dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q "installed" ||
    fail "Depends names $dep, which is not an installed package here"
done

root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x"
for f in usr/bin/zirko usr/bin/zirko-asm usr/bin/zirko-dis \
  usr/share/man/man1/zirko.1.gz usr/share/man/man1/zirko-asm.1.gz usr/share/man/man1/zirko-dis.1.gz \
  usr/share/applications/zirko.desktop usr/share/mime/packages/zirko.xml \
  usr/share/bash-completion/completions/zirko usr/share/bash-completion/completions/zirko-asm \
  usr/share/doc/zirko/README.md; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
bin=$root/usr/bin

# The installed runtime runs its sample headless and takes a screenshot.
cd "$work"
timeout 60 "$bin/zirko" --headless --screenshot shot.png --ticks 20 --sample landscape >out 2>err
code=$?
[ "$code" -eq 0 ] || fail "installed zirko --sample landscape: exit $code: $(cat err)"
[ "$(head -c 8 shot.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "installed zirko wrote no PNG screenshot"
# ... and a program assembled by the installed zirko-asm.
printf '%s\n' 'function main' '  body:' '    return_code' '      7' >prog.zt
"$bin/zirko-asm" prog.zt -o prog.zrk || fail "installed zirko-asm"
timeout 60 "$bin/zirko" prog.zrk >out 2>err
code=$?
[ "$code" -eq 7 ] || fail "installed zirko prog.zrk: exit $code, expected 7: $(cat err)"
"$bin/zirko-dis" prog.zrk | grep -q return_code || fail "installed zirko-dis"
# The installed zirko finds its window module under its own prefix.
if [ -n "$(find "$root/usr/lib" -name zirko_qt.so 2>/dev/null)" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY -u ZIRKO_HEADLESS QT_QPA_PLATFORM=offscreen \
    timeout 60 "$bin/zirko" prog.zrk >out 2>err
  code=$?
  [ "$code" -eq 7 ] || fail "installed zirko prog.zrk with a window: exit $code: $(cat err)"
  ! grep -q "no window" err || fail "installed zirko found no window module: $(cat err)"
fi
# ... and its SDL module: a tone plays on SDL's dummy driver.
if [ -n "$(find "$root/usr/lib" -name zirko_sdl.so 2>/dev/null)" ]; then
  printf '%s\n' 'bool playing = false' 'function main' '  body:' '    sound_play' '      sound_play_sound' \
    '        sound_tone' '          sound_tone_freq' '            440' '          sound_tone_len' '            0.5' \
    '    playing' '      sound_playing' >tone.zt
  SDL_AUDIODRIVER=dummy timeout 60 "$bin/zirko" --dump --ticks 2 tone.zt >out 2>err ||
    fail "installed zirko tone.zt: $(cat err)"
  grep -qx "playing = true" out || fail "installed zirko played no sound through its SDL module: $(cat out err)"
fi
timeout 10 "$bin/zirko" gmae.exe 2>err
code=$?
[ "$code" -eq 251 ] || fail "installed zirko gmae.exe: exit $code"

# Each manual page renders without a warning and names its command.
for page in zirko zirko-asm zirko-dis; do
  MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" >man.txt 2>man.err ||
    fail "man -l $page: $(cat man.err)"
  [ ! -s man.err ] || fail "man -l $page warns: $(cat man.err)"
  grep -q "^NAME" man.txt && grep -q "$page - " man.txt || fail "man -l $page rendered: $(head -5 man.txt)"
done
# The zirko page describes every option that --help shows.
for option in $("$bin/zirko" --help | grep -o -- '^  --[a-z-]*'); do
  MANWIDTH=200 man -l "$root/usr/share/man/man1/zirko.1.gz" 2>/dev/null | grep -q -- "$option" ||
    fail "man zirko does not describe $option"
done

# The MIME type names the program files; the desktop file opens them.
if command -v update-mime-database >/dev/null; then
  cp -r "$root/usr/share/mime" mime
  update-mime-database mime || fail "update-mime-database refuses zirko.xml"
  for glob in '*.zrk' '*.zt'; do
    grep -qxF "application/x-zirko-program:$glob" mime/globs || fail "no MIME glob $glob: $(cat mime/globs)"
  done
fi
grep -q '^MimeType=.*application/x-zirko-program;' "$root/usr/share/applications/zirko.desktop" ||
  fail "the desktop file does not open Zirko programs"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/zirko.desktop" || fail "desktop-file-validate"
fi

# Bash completion: options from the installed zirko's --help, sample names
# after --sample, nothing of ours after the program.
complete_words() {  # complete_words WORD... : the completions of the last word
  bash -c 'shopt -s extglob; source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zirko; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$root/usr/share/bash-completion/completions/zirko" "$bin/zirko" "$@"
}
complete_words --scr | grep -qx -- --screenshot || fail "completion of --scr: $(complete_words --scr)"
complete_words --virtual-time --samp | grep -qx -- --sample || fail "completion of --samp"
for name in landscape args; do
  complete_words --sample "" | grep -qx "$name" || fail "completion after --sample lacks $name"
done
[ -z "$(complete_words game.zt --scr)" ] || fail "completion after the program: $(complete_words game.zt --scr)"
echo "ok: package"
