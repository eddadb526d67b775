#!/bin/bash
# netns.sh up|down: the test bed's hosts, one network namespace each, on one bridge, with
# nothing added to the host's namespace (PREFIX and RUN: see lib.sh).
#   <P>0 198.51.100.1 fd42:5100::1  device under test
#   <P>1 198.51.100.2 fd42:5100::2  Kamailio
#   <P>2 198.51.100.3 fd42:5100::3  baresip
#   <P>sw                           the bridge br0 joining the three
# "down" ends every process still inside them by PID (TERM, then KILL) and deletes exactly
# these four namespaces.
set -u
. "$(dirname "$0")/lib.sh"

# ns_empty NAME: no process is left in the namespace.
ns_empty() { [ -z "$(ip netns pids "$1" 2>/dev/null)" ]; }

down() {
  local ns pids
  for ns in $NAMESPACES; do
    ns_exists "$ns" || continue
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill $pids 2>/dev/null
    wait_for 10 ns_empty "$ns"
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null
    ip netns del "$ns"
  done
  return 0
}

up() {
  down
  mkdir -p "$RUN"
  set -e
  ip netns add "${P}sw"
  ip -n "${P}sw" link set lo up
  ip netns exec "${P}sw" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
  ip -n "${P}sw" link add br0 type bridge
  ip -n "${P}sw" link set br0 up
  for i in 0 1 2; do
    ns=$P$i
    ip netns add "$ns"
    ip link add "v$i" netns "$ns" type veth peer name "p$i" netns "${P}sw"
    ip -n "${P}sw" link set "p$i" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "198.51.100.$((i + 1))/24" dev "v$i"
    ip -n "$ns" addr add "fd42:5100::$((i + 1))/64" dev "v$i" nodad
    ip -n "$ns" link set "v$i" up
  done
  set +e
  reach() {
    ip netns exec "${P}0" ping -c1 -W1 "$PHONE_IP" >/dev/null 2>&1 &&
      ip netns exec "${P}0" ping -6 -c1 -W1 fd42:5100::3 >/dev/null 2>&1
  }
  wait_for 50 reach && return 0
  echo "netns: no ping between the device and the far phone" >&2
  return 1
}

case ${1:-} in
  up) up ;;
  down) down ;;
  *) echo "usage: $0 up|down" >&2; exit 2 ;;
esac
