#!/usr/bin/env bash
# bench-sipua-baresip.sh calls|options [rate] [seconds] — the user-agent layer side by side
# with baresip as the answering phone: one sipp places the same scenario on each at <rate>
# per second for <seconds> on the loopback, in alternating rounds, the layer first: A B B A
# (CYCLES=n repeats that; BENCH_AT_ONCE=1 runs both at once instead, one round). Each
# round's figures are the answerer's CPU time from the start of its load until 40 s after
# its end, when the last transactions have ended, and its peak resident memory over that
# time. "calls" (50/s for 120 s): INVITE with an audio offer, 180, 200, ACK, a second, BYE;
# the layer's test harness rings and answers each, baresip answers by itself. "options"
# (2000/s for 60 s): OPTIONS answered with 200. Prints each round's sipp counts and
# figures, and the median of the rounds' ratios (layer / baresip, each layer round against
# the baresip round beside it: A1/B1, A2/B2 ...), which a machine's changing load moves
# far less than one ratio of one run. Needs the release tree (scripts/build.sh release) and
# sipp and baresip (scripts/deps.sh); root or the processes' owner to reset their peak
# memory (/proc/PID/clear_refs). QLX_LOG_ONOFF=0 runs the harness without its log file
# (the setting used is printed); SUA_HARNESS names another harness binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-calls}
cycles=${CYCLES:-1}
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
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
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
# measure <name> <from> <target> <pid>: one round; the answerer's CPU ticks from its start
# until the transactions it made have ended, and its peak resident memory meanwhile (the
# peak is reset first; where that is refused, sampled every 100 ms instead).
measure() {
  local before sampler=
  before=$(ticks "$4")
  if ! echo 5 2>/dev/null >"/proc/$4/clear_refs"; then
    ( while :; do rss_kb "$4"; sleep 0.1; done ) >"$work/$1.samples" &
    sampler=$!
  fi
  run "$1" "$2" "$3"
  sleep 40
  echo $(( $(ticks "$4") - before )) >"$work/$1.ticks"
  if [ -n "$sampler" ]; then
    kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true
    sort -n "$work/$1.samples" | tail -1 >"$work/$1.peak"
  else
    peak_kb "$4" >"$work/$1.peak"
  fi
}
report() {  # report <name> <who>
  awk -v w="$2" -v t="$(cat "$work/$1.ticks")" -v p="$(cat "$work/$1.peak")" -v c="$(counts "$1")" \
    'BEGIN { printf "  %-8s %s; cpu %.2f s, peak rss %d kB\n", w, c, t / 100, p }'
}
echo "$kind: $rate/s for $seconds s on each; harness log QLX_LOG_ONOFF=${QLX_LOG_ONOFF:-1} (unset: on)"
: >"$work/ratios"
pair() {  # pair <layer round> <baresip round>: the ratios of one pair of rounds
  awk -v lc="$(cat "$work/$1.ticks")" -v bc="$(cat "$work/$2.ticks")" \
    -v lp="$(cat "$work/$1.peak")" -v bp="$(cat "$work/$2.peak")" \
    'BEGIN { printf "%.3f %.3f\n", (bc > 0 ? lc / bc : 0), (bp > 0 ? lp / bp : 0) }' >>"$work/ratios"
}
if [ "${BENCH_AT_ONCE:-0}" = 1 ]; then
  echo "both at once"
  measure layer1 127.0.33.1 "127.0.0.2:$port" "$harness_pid" &
  layer_run=$!
  measure baresip1 127.0.33.2 "$phone:5060" "$baresip_pid" &
  wait "$layer_run" $!
  report layer1 layer
  report baresip1 baresip
  pair layer1 baresip1
else
  echo "alternating rounds: layer, baresip, baresip, layer ($cycles time(s))"
  for c in $(seq "$cycles"); do
    a=$((2 * c - 1)) b=$((2 * c))
    measure "layer$a" 127.0.33.1 "127.0.0.2:$port" "$harness_pid"
    report "layer$a" "layer"
    measure "baresip$a" 127.0.33.2 "$phone:5060" "$baresip_pid"
    report "baresip$a" "baresip"
    measure "baresip$b" 127.0.33.2 "$phone:5060" "$baresip_pid"
    report "baresip$b" "baresip"
    measure "layer$b" 127.0.33.1 "127.0.0.2:$port" "$harness_pid"
    report "layer$b" "layer"
    pair "layer$a" "baresip$a"
    pair "layer$b" "baresip$b"
  done
fi
median() {  # median of column $1 of the ratios
  cut -d' ' -f"$1" "$work/ratios" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
echo "  ratios layer / baresip per pair of rounds (cpu, peak rss): $(tr '\n' ';' <"$work/ratios")"
echo "  median of the rounds' ratios: cpu $(median 1), peak rss $(median 2)"
echo "  layer after the run: $(stats)"
say quit
wait "$harness_pid" 2>/dev/null || true
kill "$baresip_pid" 2>/dev/null || true
