#!/usr/bin/env bash
# Runs one program test: zirko --virtual-time --dump NAME.zt, then compares
# the output and the exit code with NAME.out (last line "exit N").
# With NAME.scratch the program runs in a fresh temporary folder holding a
# copy of NAME.files/ (when present), with its own settings store and data
# folder (NAME.settings, when present, becomes that settings store, with
# @SCRATCH@ standing for the temporary folder); the lines of NAME.scratch
# are then run in the program's folder as a shell script and what they
# print follows the program's output. A NAME.setup is run the same way
# before the program (to make the files it works on). NAME.env holds
# VAR=VALUE lines that the run gets in its environment.
set -u
zirko=$1
case $zirko in /*) ;; */*) zirko=$PWD/$zirko ;; esac
src=$2
base=${src%.zt}
expected=$base.out
args=()
if [ -f "$base.args" ]; then
  read -r -a args <"$base.args"
fi
if [ -f "$base.env" ]; then
  while IFS= read -r line; do
    case $line in ''|'#'*) ;; *) export "${line?}" ;; esac
  done <"$base.env"
fi
if [ -f "$base.scratch" ]; then
  scratch=$(mktemp -d)
  trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/work" "$scratch/config" "$scratch/data"
  if [ -d "$base.files" ]; then cp -R "$base.files/." "$scratch/work/"; fi
  if [ -f "$base.settings" ]; then
    sed "s|@SCRATCH@|$scratch|g" "$base.settings" >"$scratch/config/settings.ini"
  fi
  dir=$(cd "$(dirname "$src")" && pwd)
  if [ -f "$base.setup" ]; then
    (cd "$scratch/work" && LC_ALL=C bash "$dir/$(basename "$base.setup")") || exit 1
  fi
  actual=$(cd "$scratch/work" && ZIRKO_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    timeout 60 "$zirko" --virtual-time --dump "${args[@]}" "$dir/$(basename "$src")" 2>&1)
  code=$?
  after=$(cd "$scratch/work" && LC_ALL=C bash "$dir/$(basename "$base.scratch")" 2>&1)
  [ -n "$after" ] && actual+=$'\n'"$after"
else
  actual=$(cd "$(dirname "$src")" && timeout 60 "$zirko" --virtual-time --dump "${args[@]}" "$src" 2>&1)
  code=$?
fi
actual+=$'\n'"exit $code"
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "program test $(basename "$src") failed" >&2
  exit 1
fi
