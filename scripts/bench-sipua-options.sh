#!/usr/bin/env bash
# bench-sipua-options.sh [rate] [seconds] — load run of the SIP user-agent layer: sipp
# sends OPTIONS at <rate> per second (500) for <seconds> (60) to the layer's test harness,
# which answers each with 200. Prints sipp's counts, the harness's heap and transactions
# before the run, right after it and once the server transactions have ended (Timer J,
# 32 s), its resident memory and CPU time. Needs the release tree (scripts/build.sh
# release). QLX_LOG_ONOFF=0 in the environment runs the harness without its log file
# (each log line is also offered to the system log, which costs much where none runs).
# During the run the harness's figures are sampled every 10 s and the peak is printed.
# SUA_HARNESS names another harness binary (to compare builds side by side).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-500}
seconds=${2:-60}
scenario="$root/voip/sipua/tests/sipp/options_in.xml"
source "$root/scripts/bench-sipua-lib.sh"
lift_bounds
say "on SUA_MESSAGE_NEW answer 200"
warm_up "$scenario" 127.0.2.1 10s
echo "before: $(stats)"
cpu_before=$(cpu)
(while sleep 10; do echo stats >&3; done) &
sampler=$!
load "$scenario" 127.0.2.1
kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true
answered=$(grep -c '^@@ answer .*result=0' "$work/out" || true)
echo "  answered by the layer: $answered (the 5 warm-up requests included)"
grep '^@@ stats' "$work/out" | sed 's/.*heap=\([0-9]*\).*core_transactions=\([0-9]*\).*/\1 \2/' |
  sort -k2,2n | tail -1 | awk '{print "  peak sampled: core_transactions", $2, " heap", $1}'
echo "  harness cpu: $cpu_before before, $(cpu) after"
finish
