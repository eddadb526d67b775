#!/usr/bin/env bash
# bench-sipua-baresip.sh calls|options [rate] [seconds] — the user-agent layer side by side
# with baresip as the answering phone: in the same run, one sipp places the same scenario on
# each at <rate> per second for <seconds> on the loopback, the layer first, then baresip
# (BENCH_AT_ONCE=1: both at once). Each answerer's CPU time is counted from the start of its
# load until 40 s after its end, when the last transactions have ended. "calls" (50/s for
# 120 s): INVITE with an audio offer, 180, 200, ACK, a second, BYE; the layer's test harness
# rings and answers each, baresip answers by itself. "options" (2000/s for 60 s): OPTIONS
# answered with 200. Prints each sipp's counts, the CPU seconds
# each answerer used during its load and the ratio (layer / baresip). Needs the release tree
# (scripts/build.sh release) and sipp and baresip (scripts/deps.sh). QLX_LOG_ONOFF=0 runs
# the harness without its log file; SUA_HARNESS names another harness binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-calls}
case "$kind" in
  calls)
    rate=${2:-50}
    seconds=${3:-120}
    scenario="$root/voip/sipua/tests/sipp/call_load_offer.xml" ;;
  options)
    rate=${2:-2000}
    seconds=${3:-60}
    scenario="$root/voip/sipua/tests/sipp/options_in.xml" ;;
  *) echo "usage: $0 calls|options [rate] [seconds]" >&2; exit 2 ;;
esac
command -v sipp >/dev/null && command -v baresip >/dev/null ||
  { echo "sipp and baresip are needed" >&2; exit 2; }
source "$root/scripts/bench-sipua-lib.sh"

# baresip on an address of its own (it refuses the interface name "lo"); the addresses of
# this run are its own too, so that another load run on the machine does not take its port;
# no sound modules, as many calls as the load keeps up at once, answering by itself.
phone=127.0.33.5
mkdir -p "$work/baresip"
cat >"$work/baresip/config" <<CFG
poll_method		epoll
sip_listen		$phone:5060
net_interface		$phone
call_local_timeout	120
call_max_calls		1000
module_path		/usr/lib/baresip/modules
module			g711.so
module_tmp		account.so
CFG
echo "<sip:unit@$phone>;answermode=auto;audio_codecs=PCMU,PCMA;regint=0" >"$work/baresip/accounts"
: >"$work/baresip/contacts"
baresip -4 -f "$work/baresip" </dev/null >"$work/baresip.log" 2>&1 &
baresip_pid=$!
trap 'exec 3>&- 2>/dev/null; kill "$harness_pid" "$baresip_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q "baresip is ready" "$work/baresip.log" && break; sleep 0.1; done
grep -q "baresip is ready" "$work/baresip.log" || { cat "$work/baresip.log" >&2; exit 1; }

# The layer's bounds are lifted, as baresip's is (call_max_calls).
lift_bounds
if [ "$kind" = calls ]; then
  say "on SUA_CALL_INVITE callanswer 180"
  say "on SUA_CALL_INVITE callanswer 200"
else
  say "on SUA_MESSAGE_NEW answer 200"
fi
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# run <name> <from> <target>: sipp at the rate for the time against one answerer.
run() {
  sipp -sf "$scenario" -i "$2" -s unit -r "$rate" -m $((rate * seconds)) -l $((rate * 4)) \
    -timeout $((seconds + 60))s -timeout_error -nostdin -trace_stat -stf "$work/$1.csv" \
    "$3" >"$work/$1.txt" 2>&1 && echo 0 >"$work/$1.status" || echo $? >"$work/$1.status"
}
counts() {
  tail -1 "$work/$1.csv" |
    awk -F';' -v s="$(cat "$work/$1.status")" '{print "sipp exit " s ", calls created " $13 ", successful " $16 ", failed " $18}'
}

# A few of each first, so that what the first one sets up once is in neither figure.
for target in "127.0.0.2:$port" "$phone:5060"; do
  sipp -sf "$scenario" -i 127.0.33.2 -s unit -m 5 -timeout 20s -nostdin "$target" >/dev/null 2>&1 || true
done
sleep 2
# measure <name> <from> <target> <pid>: one sipp run; the answerer's CPU ticks from its start
# until the transactions it made have ended.
measure() {
  local before
  before=$(ticks "$4")
  run "$1" "$2" "$3"
  sleep 40
  echo $(( $(ticks "$4") - before )) >"$work/$1.ticks"
}
if [ "${BENCH_AT_ONCE:-0}" = 1 ]; then
  echo "$kind: $rate/s for $seconds s on each, both at once"
  measure layer 127.0.33.1 "127.0.0.2:$port" "$harness_pid" &
  layer_run=$!
  measure baresip 127.0.33.2 "$phone:5060" "$baresip_pid" &
  wait "$layer_run" $!
else
  echo "$kind: $rate/s for $seconds s on each, the layer first, then baresip"
  measure layer 127.0.33.1 "127.0.0.2:$port" "$harness_pid"
  measure baresip 127.0.33.2 "$phone:5060" "$baresip_pid"
fi
layer_cpu=$(cat "$work/layer.ticks")
phone_cpu=$(cat "$work/baresip.ticks")
echo "  layer:   $(counts layer)"
echo "  baresip: $(counts baresip)"
awk -v l="$layer_cpu" -v b="$phone_cpu" 'BEGIN {
  printf "  cpu for the load: layer %.2f s, baresip %.2f s, ratio %.2f\n", l / 100, b / 100,
    (b > 0 ? l / b : 0) }'
echo "  layer after the run: $(stats)"
say quit
wait "$harness_pid" 2>/dev/null || true
kill "$baresip_pid" 2>/dev/null || true
