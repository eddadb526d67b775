#!/bin/bash
# capture.sh start NAME [FILTER] | stop NAME: tshark on the bed's bridge (br0 in <P>sw),
# writing $RUN/NAME.pcap with the capture filter FILTER (default: everything). "start"
# returns once tshark reports "Capture started" (its earlier "Capturing on" comes some tens
# of milliseconds before packets are really taken); "stop" ends it with SIGINT by PID (it also ends
# by itself after CAPTURE_SECONDS, default 300). CAPTURE_IF names another interface and
# CAPTURE_NS another namespace ("host": the host's own, e.g. to show that nothing of the bed
# leaks there). PREFIX and RUN: see lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

start() {
  local name=$1 filter=${2:-}
  mkdir -p "$RUN"
  local args=(-i "${CAPTURE_IF:-br0}" -q -w "$RUN/$name.pcap" -a "duration:${CAPTURE_SECONDS:-300}")
  local ns=${CAPTURE_NS:-${P}sw} in=()
  [ -n "$filter" ] && args+=(-f "$filter")
  [ "$ns" = host ] || in=(ip netns exec "$ns")
  rm -f "$RUN/$name.pcap"
  "${in[@]}" tshark "${args[@]}" </dev/null >/dev/null 2>"$RUN/$name.tshark.log" &
  echo $! >"$RUN/$name.tshark.pid"
  if ! wait_for 100 grep -q "Capture started" "$RUN/$name.tshark.log"; then
    echo "tshark did not start capturing, see $RUN/$name.tshark.log" >&2
    stop "$name"
    return 1
  fi
}

# size FILE: its size in bytes (0 when missing).
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
# grown FILE SIZE: the file's size is no longer SIZE.
grown() { [ "$(size "$1")" != "$2" ]; }

stop() {
  local file="$RUN/$1.tshark.pid" pcap="$RUN/$1.pcap" pid before
  [ -e "$file" ] || return 0
  pid=$(cat "$file")
  # The capture library hands packets over in blocks, at the latest about half a second after
  # they came; a block not yet handed over when tshark stops is lost. So wait until the file
  # grows once more (everything that came before is then in it), or as long as a block can
  # take when nothing is pending.
  before=$(size "$pcap")
  wait_for 8 grown "$pcap" "$before"
  # SIGINT lets tshark finish the file; KILL only if it does not end.
  kill -INT "$pid" 2>/dev/null
  wait_for 50 gone "$pid"
  stop_pidfile "$file" 10
}

case ${1:-} in
  start) [ $# -ge 2 ] && start "$2" "${3:-}" ;;
  stop) [ $# -eq 2 ] && stop "$2" ;;
  *) echo "usage: $0 start NAME [FILTER] | stop NAME" >&2; exit 2 ;;
esac
