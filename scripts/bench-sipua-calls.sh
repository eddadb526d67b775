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
scenario="$root/voip/sipua/tests/sipp/call_load.xml"
source "$root/scripts/bench-sipua-lib.sh"
lift_bounds
say "on SUA_CALL_INVITE callanswer 180"
say "on SUA_CALL_INVITE callanswer 200"
warm_up "$scenario" 127.0.3.1 20s
sleep 40
echo "before: $(stats)"
cpu_before=$(cpu)
load "$scenario" 127.0.3.1
grep -E "INVITE|180|200|ACK|BYE" "$work/sipp.txt" | grep -E "<-|->" | tail -7 | sed 's/^/  /'
echo "  harness cpu: $cpu_before before, $(cpu) after"
finish
