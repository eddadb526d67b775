#!/bin/bash
# capture.sh start NAME [FILTER] | stop NAME: dumpcap on the bed's bridge (br0 in <P>sw),
# writing $RUN/NAME.pcap with the capture filter FILTER (default: everything); tshark reads
# the file afterwards (ladder.sh). dumpcap, not tshark: tshark starts dumpcap itself after
# loading every dissector, which took many seconds on a loaded machine. "start" returns once
# dumpcap names its file (it has the interface open by then, so packets are taken), or fails
# after CAPTURE_WAIT seconds (default 60) with what dumpcap printed; "stop" ends it with
# SIGINT by PID once the packets before it are written and waits for it to end (it also ends
# by itself after CAPTURE_SECONDS, default 300). CAPTURE_IF names another interface and
# CAPTURE_NS another namespace ("host": the host's own, e.g. to show that nothing of the bed
# leaks there). PREFIX and RUN: see lib.sh.
set -u
. "$(dirname "$0")/lib.sh"

# now: sets MS to the time in milliseconds. The waits below are bounded in time, not in
# tries: a loaded machine starts the processes of a try slowly.
now() { local t=${EPOCHREALTIME/./}; MS=$((t / 1000)); }

# wait_ms LIMIT COMMAND...: runs COMMAND every 50 ms until it succeeds or LIMIT ms have passed.
wait_ms() {
  local until
  now
  until=$((MS + $1))
  shift
  until "$@"; do
    now
    [ "$MS" -ge "$until" ] && return 1
    sleep 0.05
  done
}

# ready LOG PID: dumpcap has named its file, or has ended (a failure to report at once).
ready() { grep -q "^File: " "$1" || gone "$2"; }

start() {
  local name=$1 filter=${2:-}
  mkdir -p "$RUN"
  local iface=${CAPTURE_IF:-br0} ns=${CAPTURE_NS:-${P}sw} in=() log="$RUN/$name.capture.log"
  local limit=${CAPTURE_WAIT:-60}
  local args=(-i "$iface" -q -w "$RUN/$name.pcap" -a "duration:${CAPTURE_SECONDS:-300}")
  [ -n "$filter" ] && args+=(-f "$filter")
  [ "$ns" = host ] || in=(ip netns exec "$ns")
  rm -f "$RUN/$name.pcap"
  "${in[@]}" dumpcap "${args[@]}" </dev/null >/dev/null 2>"$log" &
  local pid=$!
  echo "$pid" >"$RUN/$name.capture.pid"
  wait_ms $((limit * 1000)) ready "$log" "$pid"
  if ! grep -q "^File: " "$log"; then
    echo "dumpcap on $iface in namespace $ns (filter '$filter') did not start capturing" \
      "within $limit s; it printed:" >&2
    cat "$log" >&2
    stop_pidfile "$RUN/$name.capture.pid" 10
    return 1
  fi
}

# size FILE: its size in bytes (0 when missing).
size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# settled FILE: waits until the packets taken before the call are in FILE. The capture
# library hands packets over in blocks, and dumpcap writes them out up to about a second
# after they came (measured on a quiet machine); a block not yet handed over when dumpcap is
# stopped is lost. A block pending now is written by the second write from now at the latest
# (the first may still be of an earlier block); nothing written for two seconds means nothing
# was pending. Bounded at 10 s, for a link that never goes quiet.
settled() {
  local file=$1 last current writes=0 start change
  now
  last=$(size "$file") start=$MS change=$MS
  while [ $writes -lt 2 ] && [ $((MS - change)) -lt 2000 ] && [ $((MS - start)) -lt 10000 ]; do
    sleep 0.1
    current=$(size "$file")
    now
    if [ "$current" != "$last" ]; then writes=$((writes + 1)) last=$current change=$MS; fi
  done
}

stop() {
  local file="$RUN/$1.capture.pid" pid
  [ -e "$file" ] || return 0
  pid=$(cat "$file")
  alive "$pid" && settled "$RUN/$1.pcap"
  # SIGINT lets dumpcap finish the file; it is complete once dumpcap has ended (KILL only if
  # it does not end within 60 s).
  kill -INT "$pid" 2>/dev/null
  wait_ms 60000 gone "$pid"
  stop_pidfile "$file" 10
}

case ${1:-} in
  start) [ $# -ge 2 ] && start "$2" "${3:-}" ;;
  stop) [ $# -eq 2 ] && stop "$2" ;;
  *) echo "usage: $0 start NAME [FILTER] | stop NAME" >&2; exit 2 ;;
esac
