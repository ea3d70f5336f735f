#!/usr/bin/env bash
# Random programs (random_programs.py, seeds 1-100) must give exactly the
# console output, the bits of every global number and the exit codes of
# random_programs.expected, which an earlier build of the interpreter wrote.
# After a change that is meant to keep every result:
#   tests/programs/random_programs_test.sh build/zirko --update
# rewrites the expected dumps (review the diff: it must be empty).
set -u
zirko=$1
case $zirko in /*) ;; */*) zirko=$PWD/$zirko ;; esac
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/random_programs.py" 1 100 "$work/programs" || exit 1
"$here/dump_programs.sh" "$zirko" "$work"/programs/random_*.zt >"$work/actual"
if [ "${2:-}" = "--update" ]; then
  cp "$work/actual" "$here/random_programs.expected"
  exit 0
fi
if ! diff -u "$here/random_programs.expected" "$work/actual"; then
  echo "random programs give other results than before" >&2
  exit 1
fi
