#!/usr/bin/env bash
# bench-solar-calls.sh [build-dir] [calls] — solar calling baresip in the call test bed, on
# its two lines in turn (default 600 calls: about 30 minutes): failures, off-hook-to-dial-tone
# and digit-to-ringback times, the time from '#' to the INVITE on the wire (20 numbers ended
# with '#'), and solar's anonymous memory after the first calls and after the last. Needs
# root and the bed's tools (scripts/deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
calls=${2:-600}
PREFIX=solarcalls
SOLAR_ENV="VOICE_RTP=1"
. "$root/scripts/solar-lib.sh"
trap solar_down EXIT
anon() { awk '$1 == "Anonymous:" { print $2 }' "/proc/$SOLAR_PID/smaps_rollup"; }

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

"$root/scripts/solar-calls.py" soak 10 >/dev/null || true
before=$(anon)
start=$(date +%s)
status=0
"$root/scripts/solar-calls.py" soak "$calls" || status=$?
sleep 2
after=$(anon)
echo "duration $(($(date +%s) - start)) s"
echo "anonymous memory after 10 calls ${before} KB, after $calls more ${after} KB (goal: back within 64 KB)"
exit $status
