#!/bin/bash
# bs-cmd.sh COMMAND [PARAMS]: one command to the bed's baresip through its control channel
# (netstring JSON on 127.0.0.1:${BS_CTRL:-4444} inside <P>2), e.g. "dial sip:1001@198.51.100.2"
# or "hangup"; prints the replies and events that arrive within about 2 s (at most 5).
# PREFIX: see lib.sh.
set -u
. "$(dirname "$0")/lib.sh"
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [PARAMS]" >&2; exit 2; }
json=$(printf '{"command":"%s","params":"%s","token":"t%s"}' "$1" "${2:-}" "$$")
ip netns exec "${P}2" timeout 8 bash -c '
  exec 3<>/dev/tcp/127.0.0.1/$2 || exit 1
  printf "%d:%s," "${#1}" "$1" >&3
  for _ in 1 2 3 4 5; do
    IFS= read -r -t 2 -d : len <&3 || break
    IFS= read -r -t 2 -N $((len + 1)) body <&3 || break
    printf "%s\n" "${body%,}"
    case $body in *\"response\":true*) break ;; esac
  done' _ "$json" "${BS_CTRL:-4444}"
