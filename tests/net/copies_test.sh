#!/usr/bin/env bash
# Copies of tests/net/copy.zt in one network game, as separate processes:
#   copies_test.sh ZIRKO loopback      two copies on 127.0.0.1
#   copies_test.sh ZIRKO namespaces    two, then three copies, each in a network
#                                      namespace of its own on one bridge
#   copies_test.sh ZIRKO loss          three copies in namespaces where every
#                                      namespace drops 20 % of the datagrams it gets
# The copies find the game, join, name their players, exchange packets both
# ways, see the host leave and a guest take over, and the guests see the
# host's game words. Every address used is loopback or lies inside namespaces
# this script makes (and removes); discovery broadcasts to the address that
# the copies' settings name. Without the rights or tools to make namespaces
# the namespace modes are skipped (exit code 77) with a message saying why.
set -u
zirko=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
program=$here/copy.zt
case $zirko in /*) ;; *) zirko=$PWD/$zirko ;; esac
scratch=$(mktemp -d)
namespaces=()
cleanup() {
  for p in $(jobs -p); do kill "$p" 2>/dev/null; done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

subnet=10.213.77
port=$((20000 + RANDOM % 30000))
game="Race$RANDOM$$"

skip() { echo "SKIPPED: $*"; exit 77; }

make_namespaces() {  # make_namespaces COUNT [LOSS]
  command -v ip >/dev/null || skip "the ip tool (iproute2) is not installed"
  [ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
  local base="zk$$" bridge="zk$$br" i
  ip netns add "$bridge" 2>/dev/null || skip "network namespaces cannot be made here"
  namespaces+=("$bridge")
  ip -n "$bridge" link add br0 type bridge || skip "a bridge cannot be made in a namespace"
  ip -n "$bridge" link set br0 up
  for i in $(seq 1 "$1"); do
    ip netns add "$base$i" || skip "network namespaces cannot be made here"
    namespaces+=("$base$i")
    ip link add "zk$$v$i" type veth peer name "zk$$p$i" || skip "veth pairs cannot be made"
    ip link set "zk$$v$i" netns "$base$i"
    ip link set "zk$$p$i" netns "$bridge"
    ip -n "$bridge" link set "zk$$p$i" master br0
    ip -n "$bridge" link set "zk$$p$i" up
    ip -n "$base$i" link set lo up
    ip -n "$base$i" link set "zk$$v$i" name eth0
    ip -n "$base$i" addr add "$subnet.$i/24" broadcast "$subnet.255" dev eth0
    ip -n "$base$i" link set eth0 up
    if [ "${2:-}" = loss ]; then
      command -v nft >/dev/null || skip "nftables (nft) is not installed"
      ip netns exec "$base$i" nft -f - <<NFT || skip "nftables rules cannot be loaded in a namespace"
table inet loss {
  chain incoming {
    type filter hook input priority 0;
    meta l4proto udp numgen random mod 100 < 20 counter drop
  }
}
NFT
    fi
  done
}

# start NAME NAMESPACE ARGS...: runs one copy in the background.
start() {
  local name=$1 ns=$2
  shift 2
  mkdir -p "$scratch/$name/work" "$scratch/$name/config" "$scratch/$name/data"
  local broadcast=127.255.255.255 address=127.0.0.1
  if [ -n "$ns" ]; then broadcast=$subnet.255 address=; fi
  cat >"$scratch/$name/config/settings.ini" <<INI
[network]
Broadcast=$broadcast
DiscoveryPort=$port
${address:+Address=$address}
INI
  local run=()
  [ -n "$ns" ] && run=(ip netns exec "$ns")
  (cd "$scratch/$name/work" &&
    ZIRKO_HEADLESS=1 ZIRKO_CONFIG_HOME="$scratch/$name/config" XDG_DATA_HOME="$scratch/$name/data" \
      timeout 120 "${run[@]}" "$zirko" "$program" "$@" >"$scratch/$name.out" 2>&1
    echo $? >"$scratch/$name.rc") &
}

# wait_for NAME TEXT SECONDS: until the copy printed a line holding TEXT.
wait_for() {
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    grep -qF -- "$2" "$scratch/$1.out" 2>/dev/null && return 0
    [ -f "$scratch/$1.rc" ] && break
    sleep 0.1
  done
  grep -qF -- "$2" "$scratch/$1.out" 2>/dev/null
}

finish() {  # finish NAME...: waits for the copies to end and checks how
  local name
  wait
  for name in "$@"; do
    local rc
    rc=$(cat "$scratch/$name.rc" 2>/dev/null || echo none)
    [ "$rc" = 0 ] || fail "copy $name ended with exit code $rc"
  done
}

expect() {  # expect NAME LINE: the copy printed exactly this line
  tr -d '\r' <"$scratch/$1.out" | grep -qxF -- "$2" || fail "copy $1 did not print: $2"
}

show() {
  local name
  for name in "$@"; do
    echo "--- copy $name"
    tr -d '\r' <"$scratch/$name.out"
  done
}

two_copies() {  # two_copies NS1 NS2
  start A "$1" host "$game" 2
  wait_for A "created" 20 || fail "the host did not create the game"
  start B "$2" guest "$game" only
  finish A B
  show A B
  expect A "connection TCP/IP"
  expect A "created $game host 1 player Anna index 0 num1 16383"
  expect A "players 2"
  expect A "got reply from Anna 2 from 1"
  expect A "host leaves"
  expect B "joined $game host 0 player Anna 2 index 1 num1 16383 flag1 1"
  expect B "got hello from the host 42 1 from 0"
  expect B "host gone, players 2 first ."
  expect B "new host 1 num1 16383 num2 777 player Anna 2 index 1"
}

three_copies() {  # three_copies NS1 NS2 NS3 [loss]
  start A "$1" host "$game" 3
  wait_for A "created" 20 || fail "the host did not create the game"
  start B "$2" guest "$game" first
  wait_for B "joined" 40 || fail "the first guest did not join"
  start C "$3" guest "$game" second
  finish A B C
  show A B C
  if [ "${4:-}" = loss ]; then
    local ns
    for ns in "$1" "$2" "$3"; do
      echo "dropped in $ns: $(ip netns exec "$ns" nft list ruleset | grep -o 'packets [0-9]*' | head -1)"
    done
    # Datagrams are lost: what must hold is that the game works at all and
    # that every copy ends normally.
    expect A "created $game host 1 player Anna index 0 num1 16383"
    expect A "players 3"
    expect B "joined $game host 0 player Anna 2 index 1 num1 16383 flag1 1"
    expect C "joined $game host 0 player Anna 3 index 2 num1 16383 flag1 1"
    grep -q "^got reply from Anna" "$scratch/A.out" || fail "no reply reached the host"
    expect B "new host 1 num1 16383 num2 777 player Anna 2 index 1"
    return
  fi
  expect A "players 3"
  expect A "got reply from Anna 2 from 1"
  expect A "got reply from Anna 3 from 2"
  expect A "host leaves"
  expect B "joined $game host 0 player Anna 2 index 1 num1 16383 flag1 1"
  expect B "got hello from the host 42 1 from 0"
  expect B "host gone, players 3 first ."
  expect B "new host 1 num1 16383 num2 777 player Anna 2 index 1"
  expect B "got hello new host from 2"
  expect C "joined $game host 0 player Anna 3 index 2 num1 16383 flag1 1"
  expect C "got hello from the host 42 1 from 0"
  expect C "host gone, players 3 first ."
  expect C "sees num2 777 host 0 player Anna 3 index 2"
  expect C "got welcome from 1"
}

case $mode in
  loopback)
    two_copies "" ""
    ;;
  namespaces)
    make_namespaces 3
    two_copies "zk$$1" "zk$$2"
    rm -f "$scratch"/*.out "$scratch"/*.rc
    game="Race$RANDOM$$"
    three_copies "zk$$1" "zk$$2" "zk$$3"
    ;;
  loss)
    make_namespaces 3 loss
    three_copies "zk$$1" "zk$$2" "zk$$3" loss
    ;;
  *)
    echo "usage: $0 ZIRKO loopback|namespaces|loss" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] || exit 1
echo "all copies did what they should"
