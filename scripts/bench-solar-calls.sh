#!/usr/bin/env bash
# bench-solar-calls.sh [build-dir] [calls] — solar calling baresip in the call test bed, on
# its two lines in turn (default 600 calls: about 30 minutes): failures, off-hook-to-dial-tone
# and digit-to-ringback times, the time from '#' to the INVITE on the wire (20 numbers ended
# with '#'), and solar's heap in use (malloc's count, through gdb) and anonymous memory after
# the first 10 calls and after the last, each once the calls' transactions have ended (40 s
# later). Exits non-zero on a failed call or a heap more than 64 KB above. Needs root and
# the bed's tools (scripts/deps.sh); gdb for the heap figure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
calls=${2:-600}
PREFIX=solarcalls
SOLAR_ENV="VOICE_RTP=1"
. "$root/scripts/solar-lib.sh"
trap solar_down EXIT

solar_up "$build"
"$E2E/capture.sh" start hash 'udp port 5060' 2>/dev/null
"$root/scripts/solar-calls.py" hash 20 >"$ONU_ROOT/hash.times"
"$E2E/capture.sh" stop hash
# Each '#' and the first INVITE of its call, in turn.
tshark -r "$RUN/hash.pcap" -Y 'sip.Method == "INVITE" && ip.src == 198.51.100.1' \
  -T fields -e frame.time_epoch -e sip.Call-ID 2>/dev/null | awk '!seen[$2]++ { print $1 }' \
  >"$ONU_ROOT/hash.wire"
paste "$ONU_ROOT/hash.times" "$ONU_ROOT/hash.wire" | awk 'NF == 2 { print ($2 - $1) * 1000 }' |
  sort -n | awk '{ ms[NR] = $1 } END { if (NR) printf "%s to INVITE on the wire ms: median %.1f max %.1f (%d numbers; goal <= 150)\n", "#", ms[int((NR + 1) / 2)], ms[NR], NR }'

# A call's transactions and dialog are released about 32 s after it ends.
settle=40
"$root/scripts/solar-calls.py" soak 10 >/dev/null || true
sleep $settle
heap_before=$(solar_heap) anon_before=$(solar_anon)
start=$(date +%s)
status=0
"$root/scripts/solar-calls.py" soak "$calls" || status=$?
echo "duration $(($(date +%s) - start)) s"
sleep $settle
heap_after=$(solar_heap) anon_after=$(solar_anon)
echo "anonymous memory after 10 calls ${anon_before} KB, after $calls more ${anon_after} KB"
if [ -n "$heap_before" ] && [ -z "$heap_after" ]; then
  echo "MISSED: the heap could not be read after the calls"
  status=1
elif [ -n "$heap_before" ]; then
  echo "heap in use after 10 calls ${heap_before} KB, after $calls more ${heap_after} KB (goal: back within 64 KB)"
  if [ "$heap_after" -gt $((heap_before + 64)) ]; then
    echo "MISSED: the heap grew by $((heap_after - heap_before)) KB"
    status=1
  fi
fi
exit $status
