#!/usr/bin/env bash
# Runs every program given under the virtual clock and prints, for each, its
# name, its console output, the exact dump of its globals and its exit code:
# one stream that two builds of the runtime must give byte for byte alike.
# Each program runs in a fresh folder holding its NAME.* files and a copy of
# NAME.files/, with settings and data folders of its own.
# Usage: dump_programs.sh ZIRKO PROGRAM.zt...
set -u
zirko=$1
case $zirko in /*) ;; */*) zirko=$PWD/$zirko ;; esac
shift
for src in "$@"; do
  echo "== $(basename "$src")"
  base=${src%.zt}
  args=()
  [ -f "$base.args" ] && read -r -a args <"$base.args"
  scratch=$(mktemp -d)
  mkdir -p "$scratch/work" "$scratch/config" "$scratch/data"
  cp -R "$base".* "$scratch/work/" 2>/dev/null
  [ -d "$base.files" ] && cp -R "$base.files/." "$scratch/work/"
  [ -f "$base.settings" ] && sed "s|@SCRATCH@|$scratch|g" "$base.settings" >"$scratch/config/settings.ini"
  (cd "$scratch/work" && env ZIRKO_HEADLESS=1 ZIRKO_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    timeout 60 "$zirko" --virtual-time --dump-exact "${args[@]}" "$(basename "$src")" 2>&1)
  echo "exit $?"
  chmod -R u+w "$scratch"
  rm -rf "$scratch"
done
