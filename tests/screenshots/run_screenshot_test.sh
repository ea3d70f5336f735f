#!/usr/bin/env bash
# Runs one screenshot test: NAME.zt with the options of NAME.args under the
# virtual clock, on the given backend ("qt": Qt's offscreen platform, no
# display needed; "headless": no window system at all), and compares the
# screenshot with NAME.png pixel for pixel. A failing run leaves its
# screenshot in OUT_DIR for a look.
set -u
zirko=$1 compare=$2 src=$3 backend=$4 out_dir=$5
base=${src%.zt}
name=$(basename "$base")
args=()
if [ -f "$base.args" ]; then
  read -r -a args <"$base.args"
fi
mkdir -p "$out_dir"
actual=$out_dir/$name.$backend.png
rm -f "$actual"
case $backend in
  qt) env -u DISPLAY -u WAYLAND_DISPLAY -u ZIRKO_HEADLESS QT_QPA_PLATFORM=offscreen \
        timeout 60 "$zirko" --screenshot "$actual" "${args[@]}" "$src" ;;
  headless) env ZIRKO_HEADLESS=1 timeout 60 "$zirko" --screenshot "$actual" "${args[@]}" "$src" ;;
  *) echo "unknown backend $backend" >&2; exit 2 ;;
esac
code=$?
if [ $code -ne 0 ]; then
  echo "screenshot test $name ($backend): zirko exited with $code" >&2
  exit 1
fi
if ! "$compare" "$base.png" "$actual"; then
  echo "screenshot test $name ($backend) failed; the screenshot is $actual" >&2
  exit 1
fi
rm -f "$actual"
