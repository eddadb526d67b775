#!/usr/bin/env bash
# bench-solar-flood.sh [build-dir] — solar under load in the call test bed, from an attacker
# that reaches its SIP port directly (the bed's third namespace):
#   burst:   both lines off hook (busy), 20 INVITEs a second for 60 s from sipp: every one
#            answered (486). BURST_CALLS (default 600 a line) shortens it; 0 leaves it out.
#   options: 40000 OPTIONS, each a transaction of its own (20 s at the default rate);
#   invite:  10000 INVITEs to line 1, each a call of its own (the line's handset is off
#            hook during the floods: where direct calls are taken, they are refused busy
#            instead of one of them ringing the line for its no-answer time);
#   mix:     30000 datagrams: OPTIONS, INVITEs and random bytes in turn;
# each at FLOOD_RATE datagrams a second (default 2000; 0: as fast as the sender's socket
# goes, when the kernel drops most of them). FLOODS names the floods to run (default
# "options invite mix").
# During each flood: the datagrams the kernel gave solar and those it dropped, the answers
# the attacker got by status, and solar's anonymous memory sampled every 100 ms. 40 s after
# each flood's end, the goals: no server transaction left (the control FIFO's dump), solar's
# heap in use (malloc's own count) back within 256 KB of its level before the flood and its
# resident size within 2 MB, the SIP layers' peak heap so far under their ceiling (10 MB,
# README), and the next incoming call (baresip calls line 0 through the proxy) rings and is
# answered. At the end, line 0's registration refreshes (every 31 s or so) came on time
# across the floods, and a call from line 0 to baresip connects.
# Exits non-zero when a goal is missed. Needs root and the bed's tools (scripts/deps.sh);
# gdb for the heap figures (without it, those goals are left out and said so).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
rate=${FLOOD_RATE:-2000}
burst_calls=${BURST_CALLS:-600}
floods=${FLOODS:-options invite mix}
# The SIP layers' heap ceiling (sua_request_bound.h: SUA_HEAP_CEILING).
ceiling_kb=$((10 * 1024))
PREFIX=solarflood
SOLAR_ENV="VOICE_RTP=1"
# A short registration period, so that refreshes fall during and after the floods. The
# burst's callers and the floods reach the lines straight, which the sample settings refuse
# (603): they are let in here, the heavier case.
SOLAR_SETTINGS="line0.proxy0.reg_expires=60 line1.proxy0.reg_expires=60"
SOLAR_SETTINGS+=" line0.fxsport_flag=0 line1.fxsport_flag=0"
. "$root/scripts/solar-lib.sh"
sampler=
stop_sampler() { [ -n "$sampler" ] && kill "$sampler" 2>/dev/null; sampler=; return 0; }
trap 'stop_sampler; solar_down' EXIT
# udp_counters: datagrams the device's namespace took in and dropped for a full buffer.
udp_counters() {
  ip netns exec "${PREFIX}0" awk '$1 == "Udp:" && $2 ~ /^[0-9]/ { print $2, $6 }' /proc/net/snmp
}
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$SOLAR_PID/status"; }
status=0
miss() { echo "  MISSED: $*"; status=1; }

# server_transactions: the INVITE and other server transactions solar holds, from the
# transaction dump it prints on its standard output for the control FIFO's "d".
server_transactions() {
  local from
  from=$(wc -l <"$ONU_ROOT/solar.out")
  echo d >"$FIFO"
  "$E2E/journal-wait.sh" "$ONU_ROOT/solar.out" 'dump transactions in IXT' 5000 "$from" >/dev/null ||
    { echo "?"; return; }
  tail -n +"$((from + 1))" "$ONU_ROOT/solar.out" | awk '
    /^==== dump transactions in/ { server = ($5 == "IST" || $5 == "NIST") }
    server && /^transaction / { n++ } END { print n + 0 }'
}

# incoming_call: baresip calls line 0 through the proxy; it must ring and be answered.
incoming_call() {
  local from
  from=$(wc -l <"$JOURNAL")
  "$E2E/bs-cmd.sh" dial "sip:1001@198.51.100.2" >/dev/null
  if "$E2E/journal-wait.sh" "$JOURNAL" '"call":"vnh_GenCidAndFxsRing","chid":0,' 10000 "$from" \
    >/dev/null; then
    phone 0 off
    if "$E2E/journal-wait.sh" "$JOURNAL" \
      '"call":"vnh_SetRtpSessionState","chid":0,"sid":0,"state":3' 10000 "$from" >/dev/null; then
      echo "  the next incoming call rang and was answered"
    else
      miss "the next incoming call rang but was not answered"
    fi
  else
    miss "the next incoming call did not ring"
  fi
  "$E2E/bs-cmd.sh" hangup >/dev/null
  "$E2E/journal-wait.sh" "$JOURNAL" '"call":"vnh_SetRtpSessionState","chid":0,"sid":0,"state":0' \
    10000 "$from" >/dev/null || true
  phone 0 on
}

solar_up "$build"
registered=$(date +%s.%N)
have_gdb=1
[ -n "$(solar_heap)" ] || { have_gdb=0; echo "(no heap figures: gdb missing or solar emulated)"; }
# Idle, both lines registered, before the burst.
sleep 3
echo "idle: heap in use $(solar_heap) KB, anonymous memory $(solar_anon) KB, resident $(rss) KB"
"$E2E/capture.sh" start flood 'udp port 5060 and host 198.51.100.2' 2>/dev/null

if [ "$burst_calls" -gt 0 ]; then
  echo "== burst: 20 INVITEs a second for $((burst_calls / 10)) s at the two busy lines"
  phone 0 off
  phone 1 off
  sleep 0.5
  scenario=$root/voip/callmgr/daemon/tests/e2e/sipp/caller_refused.xml
  callers=()
  for line in 0 1; do
    ip netns exec "${PREFIX}2" sipp -sf "$scenario" -i 198.51.100.3 -p $((5080 + 2 * line)) \
      -s $((1001 + 2 * line)) -r 10 -m "$burst_calls" -nostdin -timeout 90s -timeout_error \
      198.51.100.1:5060 >"$ONU_ROOT/burst$line.out" 2>&1 &
    callers+=($!)
  done
  burst_ok=1
  for caller in "${callers[@]}"; do wait "$caller" || burst_ok=0; done
  for line in 0 1; do
    awk -v l="$line" '/Successful call|Failed call/ { gsub(/\|/, " "); print "  line " l ":", $1, $2, $(NF) }' \
      "$ONU_ROOT/burst$line.out" | tail -2
  done
  if [ $burst_ok = 1 ]; then echo "  every INVITE answered"; else miss "some INVITEs unanswered"; fi
  phone 0 on
  phone 1 on
  # The refused calls are released 5 s after their ACKs, their transactions 32 s after.
  sleep 35
fi

flood_times=()
for flood in $floods; do
  case "$flood" in
    options) count=40000 ;;
    invite) count=10000 ;;
    mix) count=30000 ;;
    *) echo "unknown flood $flood" >&2; exit 2 ;;
  esac
  echo "== $flood: $count datagrams at $rate a second"
  heap_before=$(solar_heap)
  rss_before=$(rss)
  anon_before=$(solar_anon)
  echo "  before: heap in use ${heap_before:-?} KB, resident $rss_before KB, anonymous $anon_before KB"
  # Line 1's handset off hook: where direct calls are taken, the flood's INVITEs are
  # refused busy, none rings the line for its no-answer time.
  phone 1 off
  read -r in0 drop0 < <(udp_counters)
  ( while :; do solar_anon; sleep 0.1; done ) >"$ONU_ROOT/anon.samples" &
  sampler=$!
  start=$(date +%s.%N)
  ip netns exec "${PREFIX}2" "$root/scripts/solar-flood.py" "$flood" 198.51.100.1 5060 "$count" \
    "$rate" 1003 | sed 's/^/  /'
  end=$(date +%s.%N)
  flood_times+=("$start-$end")
  read -r in1 drop1 < <(udp_counters)
  echo "  solar's socket took $((in1 - in0)) datagrams; the kernel dropped $((drop1 - drop0)) for a full buffer"
  sleep 40
  stop_sampler
  if ! kill -0 "$SOLAR_PID" 2>/dev/null; then miss "solar ended"; break; fi
  anon_peak=$(sort -n "$ONU_ROOT/anon.samples" | tail -1)
  left=$(server_transactions)
  heap_after=$(solar_heap)
  rss_after=$(rss)
  echo "  40 s after: server transactions $left, heap in use ${heap_after:-?} KB, resident" \
    "$rss_after KB, anonymous $(solar_anon) KB (peak during the flood $anon_peak KB)"
  [ "$left" = 0 ] || miss "server transactions left: $left"
  [ "$rss_after" -le $((rss_before + 2048)) ] ||
    miss "resident size $((rss_after - rss_before)) KB above before (goal: 2048)"
  if [ $have_gdb = 1 ]; then
    [ "$heap_after" -le $((heap_before + 256)) ] ||
      miss "heap in use $((heap_after - heap_before)) KB above before (goal: 256)"
    peak=$(solar_call_size sipc_mem_peak)
    echo "  the SIP layers' peak heap so far: $((peak / 1024)) KB (ceiling $ceiling_kb KB)"
    [ $((peak / 1024)) -lt $ceiling_kb ] || miss "the SIP layers' heap reached their ceiling"
  fi
  phone 1 on
  incoming_call
done

echo "== line 0's registration refreshes, and a call"
phone 0 off
phone 0 dial 1002
if "$E2E/journal-wait.sh" "$JOURNAL" '"call":"vnh_SetRtpSessionState","chid":0,"sid":0,"state":3' 10000 \
  "$(wc -l <"$JOURNAL")" >/dev/null; then
  echo "  call to baresip: connected"
else
  miss "call to baresip not connected"
fi
phone 0 on
"$E2E/capture.sh" stop flood
# Gaps between line 0's registration (when the status file said so) and its refreshes on
# the wire (the challenged and the authorized REGISTER of one refresh come together); a gap
# that overlaps a flood is on time when it is no longer than the longest of the others.
tshark -r "$RUN/flood.pcap" -Y 'sip.Method == "REGISTER" && sip.from.user == "1001" && sip.Expires != 0' \
  -T fields -e frame.time_epoch 2>/dev/null | awk -v r="$registered" -v floods="${flood_times[*]}" '
    BEGIN { t[0] = r; nf = split(floods, f, " ") } { t[NR] = $1 } END {
      for (i = 1; i <= NR; i++) {
        if (t[i] - t[i - 1] <= 5) continue
        gap = t[i] - t[i - 1]
        across = 0
        for (k = 1; k <= nf; k++) {
          split(f[k], se, "-")
          if (t[i - 1] < se[2] && t[i] > se[1]) across = 1
        }
        if (!across && (usual == "" || gap > usual)) usual = gap
        if (across && gap > crossed) crossed = gap
        printf "  refresh of line 0 after %.1f s%s\n", gap, across ? " (across a flood)" : ""
      }
      if (crossed == "") { print "  MISSED: no refresh across a flood"; exit 1 }
      if (usual != "" && crossed > usual + 2) { print "  MISSED: a refresh across a flood came late"; exit 1 }
    }' || status=1
exit $status
