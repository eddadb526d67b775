#!/usr/bin/env bash
# bench-sipua-calls.sh [rate] [seconds] — call-rate run of the SIP user-agent layer: sipp
# places calls (INVITE, 180, 200, ACK, one second, BYE) at <rate> per second (50) for
# <seconds> (120) to the layer's test harness, which rings and answers each. Prints
# sipp's counts, the harness's heap, calls and transactions before the run, right after
# it and once the last transactions have ended (40 s later), its resident memory and CPU
# time. Needs the release tree (scripts/build.sh release). QLX_LOG_ONOFF=0 in the
# environment runs the harness without its log file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-50}
seconds=${2:-120}
harness="$root/build/release/voip/sipua/tests/sua_harness"
scenario="$root/voip/sipua/tests/sipp/call_load.xml"
[ -x "$harness" ] || { echo "build the release tree first" >&2; exit 2; }
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/in"
ONU_ROOT="$work" "$harness" <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"
until grep -q '^@@ listening' "$work/out"; do sleep 0.1; done
port=$(awk '/^@@ listening/ {print $4}' "$work/out")
echo "on SUA_CALL_INVITE callanswer 180" >&3
echo "on SUA_CALL_INVITE callanswer 200" >&3
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$pid/status"; }
stats() { echo stats >&3; sleep 0.5; grep '^@@ stats' "$work/out" | tail -1 | cut -c4-; echo "  rss $(rss)"; }
cpu() { awk '{printf "%.2f s", ($14 + $15) / 100}' "/proc/$pid/stat"; }
# A few calls first, so that what the first call sets up once is in both figures.
sipp -sf "$scenario" -i 127.0.3.1 -s unit -m 5 -timeout 20s -nostdin "127.0.0.2:$port" >/dev/null 2>&1
sleep 40
echo "before: $(stats)"
cpu_before=$(cpu)
calls=$((rate * seconds))
start=$(date +%s.%N)
sipp -sf "$scenario" -i 127.0.3.1 -s unit -r "$rate" -m "$calls" -l $((rate * 4)) \
  -timeout $((seconds + 60))s -timeout_error -nostdin -trace_stat -stf "$work/stat.csv" \
  "127.0.0.2:$port" >"$work/sipp.txt" 2>&1 && status=0 || status=$?
end=$(date +%s.%N)
echo "sipp exit $status after $(echo "$end - $start" | bc) s"
tail -1 "$work/stat.csv" | awk -F';' '{print "  calls created", $13, " successful", $16, " failed", $18}'
grep -E "INVITE|180|200|ACK|BYE" "$work/sipp.txt" | grep -E "<-|->" | tail -7 | sed 's/^/  /'
echo "  harness cpu: $cpu_before before, $(cpu) after"
echo "after the run: $(stats)"
sleep 40
echo "after 40 s: $(stats)"
echo quit >&3
wait "$pid" && echo "harness exit 0" || echo "harness exit $?"
