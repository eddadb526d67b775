#!/usr/bin/env bash
# bench-invite-mutated.sh [invites] [rate] [idle] — a flood of mutated INVITEs against a
# whole line (phonecore_flood_line, release tree): sipp sends <invites> (10000) INVITEs at
# <rate> per second (1000), never acknowledged, each with one mutation in turn from
# voip/phonecore/bench/invite_mutations.csv (bad CSeq, unknown user, Max-Forwards 0,
# unknown Require, broken Contact and SDP lines, ...); then <idle> (60) seconds of quiet.
# Meanwhile another sipp sends one OPTIONS a second, each of which must be answered within
# 2 s. Prints the line's CPU time per INVITE and during the idle time, the probes answered
# and failed, and the line's calls and server transactions 120 s after the flood. Exit
# status 0 when every probe was answered and nothing was left. FLOOD_UNBOUNDED=1 runs the
# line without the user-agent layer's bound on new INVITEs, so that every INVITE makes a call.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
invites=${1:-10000}
rate=${2:-1000}
idle=${3:-60}
flood="$root/voip/phonecore/bench/invite_mutated.xml"
mutations="$root/voip/phonecore/bench/invite_mutations.csv"
probe="$root/voip/phonecore/bench/options_probe.xml"
line_args=()
[ "${FLOOD_UNBOUNDED:-0}" = 1 ] && line_args=(--unbounded)
source "$root/scripts/bench-line-lib.sh"

echo "before:  $(stats)"
flood_seconds=$(( (invites + rate - 1) / rate ))
probes=$((flood_seconds + idle))
sipp -sf "$probe" -i 127.0.33.3 -s 1001 -r 1 -m "$probes" -recv_timeout 2000 \
  -timeout $((probes + 30))s -nostdin -trace_stat -stf "$work/probe.csv" "$target" \
  >"$work/probe.txt" 2>&1 &
probe_pid=$!

start_ticks=$(ticks)
start=$(date +%s.%N)
sipp -sf "$flood" -inf "$mutations" -i 127.0.33.1 -r "$rate" -m "$invites" -l "$invites" \
  -timeout $((flood_seconds + 60))s -nostdin "$target" >"$work/flood.txt" 2>&1 || true
end=$(date +%s.%N)
flood_ticks=$(( $(ticks) - start_ticks ))
echo "flood:   $invites mutated INVITEs at $rate/s sent in $(echo "$end - $start" | bc) s"
echo "after:   $(stats)"
idle_start=$(ticks)
wait "$probe_pid" && probe_status=0 || probe_status=$?
idle_ticks=$(( $(ticks) - idle_start ))
read -r answered failed < <(tail -1 "$work/probe.csv" | awk -F';' '{print $16, $18}')
echo "probes:  $probes OPTIONS, one a second: $answered answered, $failed failed (sipp exit $probe_status)"

waited=$(echo "$(date +%s.%N) - $end" | bc | cut -d. -f1)
[ "$waited" -lt 120 ] && sleep $((120 - waited))
left=$(stats)
echo "+120 s:  $left"
calls=$(field "$left" calls)
transactions=$(field "$left" server_transactions)
awk -v f="$flood_ticks" -v n="$invites" -v i="$idle_ticks" 'BEGIN {
  printf "cpu:     %.2f s for the flood, %.1f us per INVITE; %.2f s from the flood'\''s end to the last probe\n",
    f / 100, f * 10000 / n, i / 100 }'

ok=0
[ "$failed" = 0 ] && [ "$answered" = "$probes" ] || { echo "FAIL: a probe went unanswered"; ok=1; }
[ "$calls" = 0 ] && [ "$transactions" = 0 ] || { echo "FAIL: calls or transactions left"; ok=1; }
kill -0 "$line_pid" 2>/dev/null || { echo "FAIL: the line ended"; ok=1; }
echo quit >&3
wait "$line_pid" || true
exit $ok
