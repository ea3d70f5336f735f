#!/usr/bin/env bash
# Runs one program test: zirko --virtual-time --dump NAME.zt, then compares
# the output and the exit code with NAME.out (last line "exit N").
set -u
zirko=$1
src=$2
expected=${src%.zt}.out
args=()
if [ -f "${src%.zt}.args" ]; then
  read -r -a args <"${src%.zt}.args"
fi
actual=$(cd "$(dirname "$src")" && timeout 60 "$zirko" --virtual-time --dump "${args[@]}" "$src" 2>&1)
code=$?
actual+=$'\n'"exit $code"
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "program test $(basename "$src") failed" >&2
  exit 1
fi
