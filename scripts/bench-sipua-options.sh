#!/usr/bin/env bash
# bench-sipua-options.sh [rate] [seconds] — load run of the SIP user-agent layer: sipp
# sends OPTIONS at <rate> per second (500) for <seconds> (60) to the layer's test harness,
# which answers each with 200. Prints sipp's counts, the harness's heap and transactions
# before the run, right after it and once the server transactions have ended (Timer J,
# 32 s), its resident memory and CPU time. Needs the release tree (scripts/build.sh
# release). QLX_LOG_ONOFF=0 in the environment runs the harness without its log file
# (each log line is also offered to the system log, which costs much where none runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-500}
seconds=${2:-60}
harness="$root/build/release/voip/sipua/tests/sua_harness"
scenario="$root/voip/sipua/tests/sipp/options_in.xml"
[ -x "$harness" ] || { echo "build the release tree first" >&2; exit 2; }
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/in"
ONU_ROOT="$work" "$harness" <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"
until grep -q '^@@ listening' "$work/out"; do sleep 0.1; done
port=$(awk '/^@@ listening/ {print $4}' "$work/out")
echo "on SUA_MESSAGE_NEW answer 200" >&3
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$pid/status"; }
stats() { echo stats >&3; sleep 0.5; grep '^@@ stats' "$work/out" | tail -1 | cut -c4-; echo "  rss $(rss)"; }
cpu() { awk '{printf "%.2f s", ($14 + $15) / 100}' "/proc/$pid/stat"; }
# A few requests first, so that what the first message sets up once is in both figures.
sipp -sf "$scenario" -i 127.0.2.1 -s unit -m 5 -timeout 10s -nostdin "127.0.0.2:$port" >/dev/null 2>&1
echo "before: $(stats)"
cpu_before=$(cpu)
calls=$((rate * seconds))
start=$(date +%s.%N)
sipp -sf "$scenario" -i 127.0.2.1 -s unit -r "$rate" -m "$calls" -l $((rate * 4)) \
  -timeout $((seconds + 60))s -timeout_error -nostdin -trace_stat -stf "$work/stat.csv" \
  "127.0.0.2:$port" >"$work/sipp.txt" 2>&1 && status=0 || status=$?
end=$(date +%s.%N)
echo "sipp exit $status after $(echo "$end - $start" | bc) s"
tail -1 "$work/stat.csv" | awk -F';' '{print "  calls created", $13, " successful", $16, " failed", $18}'
answered=$(grep -c '^@@ answer .*result=0' "$work/out" || true)
echo "  answered by the layer: $answered (the 5 warm-up requests included)"
echo "  harness cpu: $cpu_before before, $(cpu) after"
echo "after the run: $(stats)"
sleep 40
echo "after 40 s: $(stats)"
echo quit >&3
wait "$pid" && echo "harness exit 0" || echo "harness exit $?"
