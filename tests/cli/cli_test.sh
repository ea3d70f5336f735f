#!/usr/bin/env bash
# Tests of the zirko command as a user runs it. Usage: cli_test.sh ZIRKO CASE
# Each case prints what went wrong and exits 1 on the first fault.
set -u
zirko=$1
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No windows: the runs need no display, and none appears where there is one.
export ZIRKO_CONFIG_HOME=$work/config LC_ALL=C ZIRKO_HEADLESS=1
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The test program: it sets its return code to 7, so an exit code of 7
# shows that its own image ran and not the embedded sample.
# write_source FILE [empty|command_line]: "empty" leaves the body empty
# (return code 0), "command_line" keeps the command line in a global.
write_source() {
  if [ "${2:-}" = empty ]; then
    printf '%s\n' 'languages: en=9:1252 cs=5:1250' 'real seen = 1' 'function main' '  body:' >"$1"
  elif [ "${2:-}" = command_line ]; then
    printf '%s\n' 'languages: en=9:1252' 'text seen = ""' 'function main' '  iparam' \
      '    command_line' '  body:' '    seen' '      command_line' >"$1"
  else
    printf '%s\n' 'languages: en=9:1252 cs=5:1250' 'function main' '  body:' \
      '    return_code' '      7' >"$1"
  fi
}

# make_image FILE [MAGIC] [empty]: the test program's image, taken from the
# end of a joined executable (the image, its 64-bit length and the join magic).
make_image() {
  write_source "$work/prog.zt" "${3:-}"
  "$zirko" --join "$work/prog.zt" -o "$work/prog-joined" || fail "cannot join the test program"
  python3 - "$work/prog-joined" "$1" "${2:-}" <<'PY' || fail "cannot take the image out"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[-8:] == b"ZRK-JOIN"
length = struct.unpack("<Q", data[-16:-8])[0]
image = bytearray(data[-16 - length:-16])
if sys.argv[3]:
    image[0:4] = sys.argv[3].encode("latin-1")
open(sys.argv[2], "wb").write(image)
PY
}

# run FILE... : runs zirko, leaves the exit code in $code and stderr in $err.
run() {
  timeout 20 "$zirko" "$@" >"$work/out" 2>"$work/err"
  code=$?
  err=$(cat "$work/err")
}

# run_tool TOOL ARG... : the same for another program (zirko-asm, zirko-dis).
run_tool() {
  timeout 20 "$@" >"$work/out" 2>"$work/err"
  code=$?
  err=$(cat "$work/err")
}

expect_code() {  # expect_code N DESCRIPTION
  [ "$code" -eq "$1" ] || fail "$2: exit $code, expected $1 (stderr: $err)"
}

# A damaged image must end with 251 and exactly one line on stderr.
expect_damaged() {
  expect_code 251 "$1"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$1: expected one line on stderr, got: $err"
  case $err in
    "zirko: damaged program image: "?*) ;;
    *) fail "$1: unexpected message: $err" ;;
  esac
}

# make_pe ARCH IMAGE OUT : a Windows executable made with the cross binutils
# whose last section holds IMAGE.
make_pe() {
  local arch=$1 image=$2 out=$3
  printf '\t.text\n\t.globl _start\n_start:\n\tret\n' >"$work/start.s"
  "$arch-w64-mingw32-as" -o "$work/start.o" "$work/start.s" || fail "$arch as failed"
  "$arch-w64-mingw32-ld" -e _start -o "$work/plain.exe" "$work/start.o" || fail "$arch ld failed"
  # The new section goes after the others in memory too, else it is sorted
  # in front of them.
  local last
  last=$("$arch-w64-mingw32-objdump" -h "$work/plain.exe" | awk '$1 ~ /^[0-9]+$/ { v = $4 } END { print v }')
  [ -n "$last" ] || fail "$arch objdump found no sections"
  "$arch-w64-mingw32-objcopy" --add-section .zrkprg="$image" \
    --set-section-flags .zrkprg=contents,readonly \
    --change-section-vma .zrkprg=$(printf '0x%x' $((0x$last + 0x10000))) \
    "$work/plain.exe" "$out" || fail "$arch objcopy failed"
  "$arch-w64-mingw32-objdump" -h "$out" | awk '$1 ~ /^[0-9]+$/ { n = $2 } END { exit n != ".zrkprg" }' ||
    fail "$arch objcopy did not make .zrkprg the last section"
}

case $case_name in
  exit_codes)
    make_image ok.img
    run ok.img
    expect_code 7 "valid image"
    write_source prog.zt
    run prog.zt
    expect_code 7 "program source"
    printf 'function main\n  body:\n    no_such_element\n' >bad.zt
    run bad.zt
    expect_code 2 "faulty program source"
    case $err in
      "zirko: bad.zt:"[0-9]*:[0-9]*": "?*) ;;
      *) fail "faulty source: message without its place: $err" ;;
    esac
    head -c 499 ok.img >short.img
    run short.img
    expect_damaged "499-byte image"
    head -c 500 ok.img >five.img
    run five.img
    expect_damaged "500-byte image cut off inside the header"
    make_image zrk2.img $'ZRK\002'
    run zrk2.img
    expect_damaged "magic ZRK followed by byte 2"
    make_image xyz.img $'XYZ\001'
    run xyz.img
    expect_damaged "unknown magic"
    make_image rel.img $'REL\001'
    run rel.img
    expect_code 7 "scrambled magic REL 1"
    # A display that is named but cannot be reached (or a window system that
    # cannot start) ends with 252 and one line saying why.
    display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    for env_case in "DISPLAY=:$display|could not connect to display :$display" \
        "QT_QPA_PLATFORM=nosuchplatform|nosuchplatform" \
        "WAYLAND_DISPLAY=zk-no-such-wayland|no X display (DISPLAY is not set) and Qt has no Wayland"; do
      setting=${env_case%%|*}
      why=${env_case#*|}
      env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ZIRKO_HEADLESS -u XDG_SESSION_TYPE "$setting" \
        timeout 20 "$zirko" prog.zt >"$work/out" 2>"$work/err"
      code=$?
      err=$(cat "$work/err")
      expect_code 252 "$setting"
      [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$setting: expected one line on stderr, got: $err"
      case $err in
        "zirko: cannot create the main window: "*"$why"*) ;;
        *) fail "$setting: unexpected message: $err" ;;
      esac
    done
    ;;

  damaged_images)
    # Truncations and single-byte changes of a valid image: each run ends
    # normally or with 251 and one line on stderr (a damaged image, or a
    # changed code that names an element without a routine), never through
    # a signal.
    # The program returns 0, so any other code is a fault. A cut image is
    # always damaged.
    make_image ok.img "" empty
    mkdir variants
    python3 - ok.img variants <<'PY' || fail "cannot write the changed images"
import sys
data = open(sys.argv[1], "rb").read()
out = sys.argv[2]
for n in range(0, len(data), 5):
    open(f"{out}/cut-{n}.img", "wb").write(data[:n])
# Every byte of the header and the program items, every fourth byte of the
# rest, set to 0xFF or 0x80 by turns.
for at in range(len(data)):
    if at >= 640 and at % 4:
        continue
    value = 0xFF if (at if at < 640 else at // 4) % 2 == 0 else 0x80
    if data[at] == value:
        value ^= 0x7F
    changed = bytearray(data)
    changed[at] = value
    open(f"{out}/flip-{at}-{value}.img", "wb").write(changed)
PY
    # The runs are independent: they go in parallel, each printing a line
    # only when it finds a fault.
    check='f=$1
      timeout 20 "$ZK" "$f" >/dev/null 2>"$f.err"
      c=$?
      case $c in
        0) case $f in *cut-*) echo "$f: a cut image ran" ;; esac; exit 0 ;;
        251) ;;
        *) echo "$f: exit $c: $(cat "$f.err")"; exit 0 ;;
      esac
      [ "$(wc -l <"$f.err")" -eq 1 ] &&
        grep -qE "^zirko: (damaged program image: .|the program uses the element )" "$f.err" ||
        echo "$f: unexpected message: $(cat "$f.err")"'
    faults=$(ls variants/*.img | ZK=$zirko xargs -P "$(nproc)" -n 1 bash -c "$check" _)
    [ -z "$faults" ] || fail "$faults"
    ;;

  pe_executable)
    make_image ok.img
    for arch in x86_64 i686; do
      make_pe "$arch" ok.img "prog-$arch.exe"
      run "prog-$arch.exe" some arguments
      expect_code 7 "$arch executable with the image section"
    done
    # The section must be the last one, and its image is checked like any other.
    head -c 499 ok.img >short.img
    make_pe x86_64 short.img short.exe
    run short.exe
    expect_damaged "executable carrying a 499-byte image"
    run "$work/plain.exe"
    expect_damaged "executable without the image section"
    # Damaged headers: a PE offset past the end, a cut section table, a cut section.
    cp prog-x86_64.exe bad.exe
    printf '\377\377\000\000' | dd of=bad.exe bs=1 seek=60 conv=notrunc status=none
    run bad.exe
    expect_damaged "PE offset past the end of the file"
    head -c 400 prog-x86_64.exe >cut.exe
    run cut.exe
    expect_damaged "executable cut inside its headers"
    offset=$(x86_64-w64-mingw32-objdump -h prog-x86_64.exe | awk '$2 == ".zrkprg" { print $6 }')
    head -c $((0x$offset + 1000)) prog-x86_64.exe >cut2.exe
    run cut2.exe
    expect_damaged "executable cut inside the image section"
    ;;

  join)
    make_image ok.img
    make_pe x86_64 ok.img prog.exe
    for input in ok.img prog.exe; do
      run --join "$input" -o "joined-$input"
      expect_code 0 "--join $input"
      [ -x "joined-$input" ] || fail "--join $input: output is not executable"
      run_joined=("./joined-$input")
      timeout 20 "${run_joined[@]}" --help >"$work/out" 2>"$work/err"
      code=$?
      expect_code 7 "joined executable of $input"
      # Its arguments belong to the program, so --help prints nothing.
      [ ! -s "$work/out" ] || fail "joined executable treated --help as its own option"
    done
    # An already joined executable can be joined again; its image is taken.
    run --join joined-ok.img -o again
    expect_code 0 "--join of a joined executable"
    cmp -s joined-ok.img again || fail "joining a joined executable changed its bytes"
    # A joined executable carries its image: a damaged one ends with 251.
    head -c 499 ok.img >short.img
    run --join short.img -o nothing
    expect_damaged "--join of a 499-byte image"
    [ ! -e nothing ] || fail "a failed --join left its output behind"
    printf 'function main\n  body:\n    no_such_element\n' >bad.zt
    run --join bad.zt -o nothing
    expect_code 2 "--join of a faulty source"
    case $err in
      "zirko: bad.zt:3:"[0-9]*": "?*) ;;
      *) fail "--join of a faulty source: message without its place: $err" ;;
    esac
    [ ! -e nothing ] || fail "a failed --join left its output behind"
    cp joined-ok.img broken
    size=$(stat -c %s broken)
    # Overwrite the image length of the trailer with a length past the start.
    printf '\377\377\377\377\377\377\377\000' | dd of=broken bs=1 seek=$((size - 16)) conv=notrunc status=none
    timeout 20 ./broken >"$work/out" 2>"$work/err"
    code=$?
    err=$(cat "$work/err")
    expect_damaged "joined executable with a damaged trailer"
    ls | grep -q '\.[A-Za-z0-9]\{6\}$' && fail "temporary files left behind: $(ls)"
    run --join
    expect_code 2 "--join without a program"
    ;;

  help_version)
    run --help
    expect_code 0 "--help"
    grep -q -- "--join PROGRAM -o OUTPUT" "$work/out" || fail "--help does not describe --join"
    run --version
    expect_code 0 "--version"
    grep -q '^zirko [0-9]' "$work/out" || fail "--version printed: $(cat "$work/out")"
    run --no-such-option
    expect_code 2 "unknown option"
    # The embedded sample really runs: it counts the primes below 100, then
    # waits for its window to be closed.
    run --dump --virtual-time --quit-at-tick 20
    expect_code 0 "embedded sample program"
    grep -q '^primes = 25$' "$work/out" || fail "the sample program's results: $(cat "$work/out")"
    ;;

  language)
    # The sample's texts show which language start-up chose: the setting in
    # the store first, else the locale's language, else English.
    expect_report() {  # expect_report WORD DESCRIPTION [LOCALE]
      # Set for zirko only: this shell may not have the locale installed.
      env LC_ALL="${3:-C}" timeout 20 "$zirko" --dump --virtual-time --quit-at-tick 20 \
        >"$work/out" 2>"$work/err"
      code=$?
      err=$(cat "$work/err")
      expect_code 0 "$2"
      grep -q "^report = \"$1" "$work/out" || fail "$2: $(grep '^report' "$work/out")"
    }
    expect_report "Factorials:" "no setting, C locale"
    expect_report 'Faktori\\xE1ly:' "Czech locale" cs_CZ.UTF-8
    expect_report 'Faktori\\xE1ly:' "Slovak locale falls back to Czech" sk_SK.UTF-8
    expect_report "Factorials:" "German locale falls back to English" de_DE.UTF-8
    mkdir -p "$ZIRKO_CONFIG_HOME"
    printf '[machine]\nLanguage=5\n' >"$ZIRKO_CONFIG_HOME/settings.ini"
    expect_report 'Faktori\\xE1ly:' "Czech in the settings store"
    expect_report 'Faktori\\xE1ly:' "the setting wins over the locale" de_DE.UTF-8
    printf '[machine]\nLanguage=0\n' >"$ZIRKO_CONFIG_HOME/settings.ini"
    expect_report 'Faktori\\xE1ly:' "setting 0 leaves the locale's language" cs_CZ.UTF-8
    ;;

  command_line)
    # A program named on the command line sees itself and the arguments
    # after it, as if it had been started directly.
    write_source cl.zt command_line
    run --dump cl.zt one "two words"
    expect_code 0 "source with arguments"
    grep -qx 'seen = "cl.zt one \\"two words\\""' "$work/out" || fail "source saw: $(cat "$work/out")"
    make_image cl.img "" command_line
    make_pe i686 cl.img cl.exe
    run --dump -- cl.exe --dump
    expect_code 0 "executable with arguments"
    grep -qx 'seen = "cl.exe --dump"' "$work/out" || fail "executable saw: $(cat "$work/out")"
    ;;

  options)
    # Tick counts are whole numbers from 1 on; anything else is an error.
    for option in --quit-at-tick --ticks; do
      for value in -5 0 abc 5x +5 '' 99999999999999999999999; do
        run --virtual-time "$option" "$value"
        expect_code 2 "$option '$value'"
        case $err in
          "zirko: $option needs a tick number"*) ;;
          *) fail "$option '$value': unexpected message: $err" ;;
        esac
      done
    done
    run --dump --virtual-time --ticks 20
    expect_code 0 "--ticks 20"
    # The random generator: the same draws on every virtual-clock run, the
    # seed's own draws with --seed (seed * 214013 + 2531011 modulo 2^32,
    # over 2^32), and a seed that is no 32-bit number refused.
    printf '%s\n' 'languages: en=9:1252' 'real a = 0' 'real b = 0' 'function main' '  body:' \
      '    a' '      rand' '    b' '      rand' >draws.zt
    run --dump --virtual-time draws.zt
    cp "$work/out" draws1
    sleep 0.01
    run --dump --virtual-time draws.zt
    cmp -s draws1 "$work/out" || fail "two virtual-clock runs drew different numbers: $(cat draws1) / $(cat "$work/out")"
    for seed in 0 4294967295; do
      run --dump --seed "$seed" draws.zt
      expect_code 0 "--seed $seed"
      first=$(python3 -c "print(repr(((($seed * 214013 + 2531011) % 2**32) / 2**32)))")
      grep -q "^a = " "$work/out" || fail "--seed $seed: no dump: $(cat "$work/out")"
      python3 - "$first" "$(sed -n 's/^a = //p' "$work/out")" <<'PY' || fail "--seed $seed: first draw $(sed -n 's/^a = //p' "$work/out"), expected $first"
import sys
want, got = float(sys.argv[1]), float(sys.argv[2])
sys.exit(0 if abs(want - got) <= 1e-12 else 1)
PY
    done
    run --dump --seed 1 draws.zt
    cp "$work/out" seed1
    run --dump --seed 2 draws.zt
    cmp -s seed1 "$work/out" && fail "--seed 1 and --seed 2 drew the same numbers"
    for value in -1 4294967296 abc ''; do
      run --seed "$value" draws.zt
      expect_code 2 "--seed '$value'"
      case $err in
        "zirko: --seed needs a number from 0 to 4294967295"*) ;;
        *) fail "--seed '$value': unexpected message: $err" ;;
      esac
    done
    # A screenshot or a sound capture that cannot be written ends the run
    # with 1 and one line naming the file.
    for output in "--screenshot nowhere/shot.png" "--audio-out nowhere/out.wav" "--audio-out ."; do
      file=${output#* }
      run --virtual-time --ticks 5 $output draws.zt
      expect_code 1 "$output"
      [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$output: expected one line on stderr, got: '$err'"
      case $err in
        "zirko: cannot write "*"'$file'") ;;
        *) fail "$output: unexpected message: '$err'" ;;
      esac
    done
    # --list-exec prints the compiled program instead of running it: the
    # program's return code 7 never comes.
    write_source listed.zt
    run --list-exec listed.zt
    expect_code 0 "--list-exec"
    grep -q '^[0-9]* exec items; the main function starts at [0-9]*$' "$work/out" ||
      fail "--list-exec: no heading in: $(cat "$work/out")"
    grep -q 'return_code (command)' "$work/out" ||
      fail "--list-exec: the return_code element is not listed: $(cat "$work/out")"
    printf 'ZRK' >bad.zrk
    run --list-exec bad.zrk
    expect_damaged "--list-exec of a damaged image"
    # An upper-case extension is a source as well.
    write_source PROG.ZT
    run PROG.ZT
    expect_code 7 "program source PROG.ZT"
    # A source that is not UTF-8 says so, with the place of the first bad byte.
    printf 'function main\n  body:\n    console_out\n      "caf\351"\n' >latin1.zt
    run latin1.zt
    expect_code 2 "source in Latin-1"
    [ "$err" = "zirko: latin1.zt:4:11: the source is not valid UTF-8 (byte 0xE9)" ] ||
      fail "source in Latin-1: $err"
    printf '# caf\351\nfunction main\n  body:\n' >latin1_comment.zt
    run latin1_comment.zt
    expect_code 2 "source with a Latin-1 comment"
    [ "$err" = "zirko: latin1_comment.zt:1:6: the source is not valid UTF-8 (byte 0xE9)" ] ||
      fail "source with a Latin-1 comment: $err"
    # --join never writes over its input, however the output is spelled.
    write_source same.zt
    cp same.zt same.orig
    for out in same.zt ./same.zt "$work/same.zt"; do
      run --join same.zt -o "$out"
      expect_code 2 "--join same.zt -o $out"
      cmp -s same.zt same.orig || fail "--join same.zt -o $out changed its input"
    done
    ;;

  signals)
    # A quit signal ends a program that looks at its messages as closing its
    # window would; one that never does (a deep recursion without loops or
    # waits) ends 5 s after the first signal, a second signal ends it at
    # once, each with 128 + the first signal's number.
    sed 's/^          30$/          60/' "${ZK_FIB:?ZK_FIB names bench/interp/fib.zt}" >fib60.zt
    printf '%s\n' 'languages: en=9:1252' 'function main' '  body:' '    while' '      while_cond' \
      '        true' '      while_body' '    return_code' '      3' >spin.zt
    for signal_case in "spin.zt|TERM|0|no" "fib60.zt|TERM|143|yes" "fib60.zt|INT INT|130|yes"; do
      IFS='|' read -r program signals want_code want_line <<<"$signal_case"
      # Not under timeout, which would pass the signal on a second time.
      ZIRKO_HEADLESS=1 "$zirko" "$program" >"$work/out" 2>"$work/err" &
      pid=$!
      # A watchdog that holds none of the test's output, so nothing waits
      # for its sleep to end.
      (sleep 30; kill -s KILL "$pid") >/dev/null 2>&1 &
      watchdog=$!
      sleep 1
      for s in $signals; do kill -s "$s" "$pid"; sleep 0.2; done
      wait "$pid"
      code=$?
      kill "$watchdog" 2>/dev/null
      err=$(cat "$work/err")
      expect_code "$want_code" "$program after SIG$signals"
      if [ "$want_line" = yes ]; then
        [ "$err" = "zirko: the program did not end after the signal; ending it" ] ||
          fail "$program after SIG$signals: unexpected message: $err"
      else
        [ -z "$err" ] || fail "$program after SIG$signals: unexpected message: $err"
      fi
    done
    ;;

  program_argument)
    # A first argument that is not a readable program file ends at once with
    # 251 and one line naming it and what is wrong, before any window or
    # sample could run (a timeout here would mean the run went on).
    mkdir folder
    mkfifo pipe
    : >unreadable.zrk
    chmod 000 unreadable.zrk
    cases=(
      "gmae.exe|No such file or directory"
      "folder|Is a directory"
      "folder/|Is a directory"
      "missing.zt|No such file or directory"
      "pipe|not a regular file"
      "/dev/null|not a regular file"
      "nowhere/game.zrk|No such file or directory"
    )
    # root reads any file, whatever its mode.
    [ "$(id -u)" -ne 0 ] && cases+=("unreadable.zrk|Permission denied")
    for c in "${cases[@]}"; do
      name=${c%%|*}
      why=${c#*|}
      for opts in "" "--virtual-time --dump" "--"; do
        # shellcheck disable=SC2086
        timeout 5 "$zirko" $opts "$name" extra words >"$work/out" 2>"$work/err"
        code=$?
        err=$(cat "$work/err")
        expect_code 251 "zirko $opts $name"
        [ "$err" = "zirko: cannot open program '$name': $why" ] || fail "zirko $opts $name: message: $err"
        [ ! -s "$work/out" ] || fail "zirko $opts $name wrote to stdout: $(cat "$work/out")"
      done
    done
    # An option after the program is the program's own argument.
    write_source cl.zt command_line
    run --dump cl.zt --help
    expect_code 0 "program with --help as its argument"
    grep -qx 'seen = "cl.zt --help"' "$work/out" || fail "cl.zt --help saw: $(cat "$work/out")"
    ;;

  samples)
    # Without a name --sample lists the samples, one a line; each listed
    # one runs by its name.
    run --sample
    expect_code 0 "--sample"
    names=$(awk 'NR > 1 { print $1 }' "$work/out")
    [ "$(printf '%s\n' "$names" | head -1)" = landscape ] || fail "--sample lists: $(cat "$work/out")"
    printf '%s\n' "$names" | grep -qx args || fail "--sample does not list args: $(cat "$work/out")"
    for name in $names; do
      run --virtual-time --ticks 20 --sample "$name"
      case $code in 0 | 1 | 2 | 3) ;; *) fail "--sample $name: exit $code ($err)" ;; esac
    done
    # The default sample is the first one: bare options run it.
    run --dump --virtual-time --ticks 20 --sample landscape
    grep -q '^primes = 25$' "$work/out" || fail "--sample landscape: $(cat "$work/out")"
    # The arguments after the name are the sample's own, options among them.
    run --virtual-time --ticks 20 --sample args one "two words" --dump
    expect_code 3 "--sample args with three arguments"
    printf '1: one\n2: two words\n3: --dump\n' >expected
    # The program writes Windows line ends, which the console passes on.
    tail -n 3 "$work/out" | tr -d '\r' | cmp -s - expected || fail "--sample args printed: $(cat "$work/out")"
    run --virtual-time --ticks 20 --sample args
    expect_code 0 "--sample args without arguments"
    run --sample no-such-sample
    expect_code 2 "an unknown sample"
    case $err in
      "zirko: no sample program 'no-such-sample'"*) ;;
      *) fail "an unknown sample: $err" ;;
    esac
    ;;

  help_options)
    # Every option the command takes is in --help with an example, and
    # every option --help shows is taken.
    run --help
    expect_code 0 "--help"
    cp "$work/out" help.txt
    source_file=${ZK_CLI_SOURCE:?ZK_CLI_SOURCE names src/cli/main.cpp}
    parsed=$(grep -o 'a == "--[a-z-]*"' "$source_file" | grep -o -- '--[a-z-]*' | sort -u)
    [ -n "$parsed" ] || fail "no options found in $source_file"
    for option in $parsed; do
      grep -q -- "^  $option\b" help.txt || fail "--help does not show $option"
    done
    shown=$(grep -o -- '^  --[a-z-]*' help.txt | tr -d ' ' | sort -u)
    for option in $shown; do
      # A missing program after the option (or as its value) ends the run at once.
      timeout 5 "$zirko" "$option" absent.zrk absent.zrk >"$work/out" 2>"$work/err" </dev/null
      grep -q "unknown option" "$work/err" && fail "--help shows $option, which is not taken"
      rm -f absent.zrk
    done
    options_shown=$(grep -c -- '^  --' help.txt)
    examples=$(grep -c 'e\.g\. zirko' help.txt)
    [ "$examples" -ge "$options_shown" ] || fail "--help: an option without its example"
    ;;

  doc_examples)
    # The examples of the manual page and the user guide do what the text
    # next to them says.
    docs=${ZK_DOCS:?ZK_DOCS names docs/}
    # The manual's screenshot example writes a PNG picture.
    line=$(grep '^zirko .*screenshot' "$docs/man/zirko.1" | head -1 | sed 's/\\-/-/g')
    [ -n "$line" ] || fail "no screenshot example in zirko.1"
    read -r -a words <<<"${line#zirko }"
    run "${words[@]}"
    expect_code 0 "zirko.1 example '$line'"
    [ "$(head -c 4 shot.png 2>/dev/null | od -An -c | tr -d ' ')" = '211PNG' ] ||
      fail "zirko.1 example '$line' wrote no PNG screenshot: $(cat "$work/out")"
    # The user guide's Czech run greets in Czech.
    line=$(grep '^LANG=cs_CZ.UTF-8 zirko' "$docs/user-guide.md" | sed 's/ *#.*//')
    [ -n "$line" ] || fail "no Czech example in the user guide"
    command=${line#LANG=cs_CZ.UTF-8 zirko}
    read -r -a words <<<"$command"
    # The locale is set for zirko only: this shell may not have it installed.
    env LC_ALL=cs_CZ.UTF-8 timeout 20 "$zirko" --virtual-time --dump --ticks 5 "${words[@]}" \
      >"$work/out" 2>"$work/err"
    code=$?
    err=$(cat "$work/err")
    expect_code 0 "user guide example '$line'"
    grep -q '^greeting = "Zdrav' "$work/out" || fail "user guide example '$line' did not greet in Czech: $(head -3 "$work/out")"
    ;;

  tutorial)
    # Every program of the tutorial runs as it stands there, with the
    # tutorial's input script, and ends with the exit code its first line
    # names.
    doc=${ZK_TUTORIAL:?ZK_TUTORIAL names docs/tutorial.md}
    python3 - "$doc" "$work" <<'PY' || fail "cannot take the programs out of $doc"
import re, sys
text = open(sys.argv[1]).read()
blocks = re.findall(r"```(zirko|input)\n(.*?)```", text, re.S)
n = 0
for kind, body in blocks:
    if kind == "input":
        open(f"{sys.argv[2]}/tutorial.input", "w").write(body)
    else:
        n += 1
        open(f"{sys.argv[2]}/step{n}.zt", "w").write(body)
assert n > 0 and any(k == "input" for k, _ in blocks)
PY
    for prog in step*.zt; do
      want=$(sed -n '1s/^# exit: \([0-9]*\)$/\1/p' "$prog")
      [ -n "$want" ] || fail "$prog: no '# exit: N' line first"
      run --input tutorial.input --ticks 100 "$prog"
      expect_code "$want" "tutorial $prog"
    done
    ;;

  tools)
    tools=$(dirname "$zirko")
    asm=$tools/zirko-asm
    dis=$tools/zirko-dis
    for tool in "$asm" "$dis"; do
      name=$(basename "$tool")
      run_tool "$tool" --help
      expect_code 0 "$name --help"
      grep -q "^usage: $name " "$work/out" || fail "$name --help printed: $(cat "$work/out")"
      run_tool "$tool" --version
      expect_code 0 "$name --version"
      grep -qx "$name [0-9][0-9.]*" "$work/out" || fail "$name --version printed: $(cat "$work/out")"
      [ ! -s "$work/err" ] || fail "$name --help wrote to stderr: $(cat "$work/err")"
      for args in "" "--bogus" "a b c" "-o"; do
        # shellcheck disable=SC2086
        run_tool "$tool" $args
        expect_code 2 "$name $args"
        grep -q "^usage: $name " "$work/err" || fail "$name $args: no usage on stderr: $(cat "$work/err")"
      done
    done
    write_source prog.zt
    "$asm" prog.zt -o prog.img || fail "zirko-asm prog.zt"
    cp prog.zt prog.zt.orig
    cp prog.img prog.img.orig
    # An output that is the input is refused and leaves it as it was.
    for out in prog.zt ./prog.zt "$work/prog.zt"; do
      run_tool "$asm" prog.zt -o "$out"
      expect_code 2 "zirko-asm prog.zt -o $out"
      cmp -s prog.zt prog.zt.orig || fail "zirko-asm prog.zt -o $out changed its input"
    done
    ln -s prog.img link.img
    for out in prog.img link.img; do
      run_tool "$dis" prog.img -o "$out"
      expect_code 2 "zirko-dis prog.img -o $out"
      cmp -s prog.img prog.img.orig || fail "zirko-dis prog.img -o $out changed its input"
    done
    "$dis" prog.img -o back.zt || fail "zirko-dis prog.img -o back.zt"
    # Source is assembled first: the same text as from its image; a faulty
    # source ends with 2 and names its line.
    "$dis" prog.zt -o from_source.zt || fail "zirko-dis prog.zt"
    cmp -s back.zt from_source.zt || fail "zirko-dis prog.zt differs from zirko-dis prog.img"
    printf 'languages: en=9:1252\nfunction main\n  body:\n    no_such_element\n' >faulty.zt
    run_tool "$dis" faulty.zt -o never.zt
    expect_code 2 "zirko-dis faulty.zt"
    case $err in *"faulty.zt:4:"*) ;; *) fail "zirko-dis faulty.zt: $err" ;; esac
    [ ! -e never.zt ] || fail "a failed zirko-dis wrote its output"
    cp prog.zt UPPER.ZT
    "$asm" UPPER.ZT -o upper.img || fail "zirko-asm UPPER.ZT"
    # Files that cannot be read are named with the reason.
    mkdir folder
    for input in folder missing.zt; do
      run_tool "$asm" "$input" -o never.img
      expect_code 1 "zirko-asm $input"
      case $err in "zirko-asm: cannot read $input: "?* | *"$input"*": "?*) ;; *) fail "zirko-asm $input: $err" ;; esac
      run_tool "$dis" "$input"
      expect_code 1 "zirko-dis $input"
      case $err in *"$input"*": "?*) ;; *) fail "zirko-dis $input: $err" ;; esac
    done
    [ ! -e never.img ] || fail "a failed zirko-asm wrote its output"
    cmp -s upper.img prog.img || fail "UPPER.ZT assembled differently"
    ;;

  nesting)
    # Sums of nested `add` items, one space of indentation per level: every
    # level compiles and runs, as deep as the text format allows.
    nested_adds() {  # nested_adds FILE COUNT [CALL]: r = 1 + (1 + ... (1 + 1)) or ... (1 + f())
      python3 - "$@" <<'PY'
import sys
name, count = sys.argv[1], int(sys.argv[2])
call = len(sys.argv) > 3
def chain(depth, leaf):
    out = []
    for _ in range(count):
        out += [" " * depth + "add", " " * (depth + 1) + "1"]
        depth += 1
    return out + [" " * depth + leaf]
if call:
    # f's result is the same sum over a call of f: 199 bodies of f are active
    # at once at the bottom of the nesting (main is the 200th).
    out = ["real r = 0", "function main", " body:", "  r", "   f",
           "function f", " oparam", "  real v", " body:", "  v"] + chain(3, "f")
else:
    out = ["real r = 0", "function main", " body:", "  r"] + chain(3, "1")
open(name, "w").write("\n".join(out) + "\n")
PY
    }
    for n in 255 1000 1990; do
      nested_adds "nest$n.zt" "$n"
      run --virtual-time --dump "nest$n.zt"
      expect_code 0 "$n nested add items"
      grep -qx "r = $((n + 1))" "$work/out" || fail "$n nested add items: $(cat "$work/out")"
    done
    nested_adds deep_calls.zt 1980 call
    run --virtual-time --dump deep_calls.zt
    expect_code 0 "1980 nested add items in 199 active calls"
    grep -qx "r = $((199 * 1980))" "$work/out" || fail "1980 nested add items in 199 active calls: $(cat "$work/out")"
    ;;

  limits)
    # A function whose locals need more slots than a store can hold (2048
    # numbers in a list of 1,048,576): its frame can never be had, which is
    # running out of memory, not a wrapped frame offset.
    {
      printf '%s\n' 'function main' '  body:' '    wait' 'function big' '  list l size 1048576'
      for i in $(seq 2048); do printf '    real e%d\n' "$i"; done
      printf '%s\n' '  body:' '    wait'
    } >bigframe.zt
    run --virtual-time bigframe.zt
    expect_code 253 "frame past 2^31 - 1 slots"
    case $err in
      "zirko: Insufficient Memory: "?*) ;;
      *) fail "frame past 2^31 - 1 slots: unexpected message: $err" ;;
    esac
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
