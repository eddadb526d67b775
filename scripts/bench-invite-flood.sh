#!/usr/bin/env bash
# bench-invite-flood.sh [invites] [rate] — an INVITE flood against a whole line: sipp sends
# <invites> (10000) new INVITEs at <rate> per second (2000) and never acknowledges an
# answer. The line (phonecore_flood_line, release tree) answers every call that rings.
# Prints the line's heap (bytes in use in all malloc arenas) before the flood, its peak
# during it, and every 5 s for 40 s after it, with its calls and server transactions;
# then places one normal call, which must be answered. Goals: peak within baseline + 8 MB,
# back within baseline + 256 KB 40 s after the flood, the call answered. Exit status 0
# when all three hold. FLOOD_UNBOUNDED=1 runs the line without the user-agent layer's bound
# on new INVITEs, for comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
invites=${1:-10000}
rate=${2:-2000}
flood="$root/voip/phonecore/bench/invite_flood.xml"
call="$root/voip/phonecore/tests/sipp/caller_answered.xml"
line_args=()
[ "${FLOOD_UNBOUNDED:-0}" = 1 ] && line_args=(--unbounded)
source "$root/scripts/bench-line-lib.sh"

normal_call() {
  sipp -sf "$call" -i 127.0.3.2 -s 1001 -key caller_user 2000 -key caller '"Bench"' -m 1 \
    -timeout 30s -timeout_error -nostdin "$target" >"$work/call.txt" 2>&1
}

# A first call sets up what stays (codec tables, logs); its transactions end within 40 s.
normal_call || { echo "warm-up call failed" >&2; exit 1; }
sleep 40
before=$(stats)
baseline=$(field "$before" heap)
echo "before:  $before"

start=$(date +%s.%N)
sipp -sf "$flood" -i 127.0.3.1 -s 1001 -r "$rate" -m "$invites" -l "$invites" -timeout 120s \
  -nostdin "$target" >"$work/sipp.txt" 2>&1 &
sipp_pid=$!
peak=$baseline
while kill -0 "$sipp_pid" 2>/dev/null; do
  sleep 1
  now=$(stats)
  p=$(field "$now" peak)
  [ "$p" -gt "$peak" ] && peak=$p
done
wait "$sipp_pid" || true
end=$(date +%s.%N)
echo "flood:   $invites INVITEs at $rate/s sent in $(echo "$end - $start" | bc) s"
after=$(stats)
p=$(field "$after" peak)
[ "$p" -gt "$peak" ] && peak=$p
echo "after:   $after"
echo "peak:    $peak (baseline + $(( (peak - baseline) / 1024 )) KB)"
settled=""
for seconds in 5 10 15 20 25 30 35 40; do
  sleep 5
  now=$(stats)
  p=$(field "$now" peak)
  [ "$p" -gt "$peak" ] && peak=$p
  echo "+${seconds}s:    $now"
  heap=$(field "$now" heap)
  [ -z "$settled" ] && [ $((heap - baseline)) -le 262144 ] && settled=$seconds
done
last=$(field "$now" heap)
if normal_call; then answered=yes; else answered=no; grep -E "Failed|Unexpected|Timeout" "$work/call.txt" | head -5; fi
echo "call after the flood answered: $answered"
kill -0 "$line_pid" 2>/dev/null && alive=yes || alive=no
echo "line still running: $alive"

ok=0
[ $((peak - baseline)) -le $((8 * 1024 * 1024)) ] || { echo "FAIL: peak above baseline + 8 MB"; ok=1; }
[ $((last - baseline)) -le 262144 ] || { echo "FAIL: heap 40 s after the flood above baseline + 256 KB"; ok=1; }
[ "$answered" = yes ] && [ "$alive" = yes ] || { echo "FAIL: no call after the flood"; ok=1; }
echo "summary: baseline $baseline, peak +$(( (peak - baseline) / 1024 )) KB, after 40 s +$(( (last - baseline) / 1024 )) KB (back within 256 KB after ${settled:-never} s)"
echo quit >&3
wait "$line_pid" || true
exit $ok
