#!/usr/bin/env bash
# bench-solar-flood.sh [build-dir] — solar under load in the call test bed:
#   burst: both lines off hook (busy), 20 INVITEs a second for 60 s from sipp: every one
#          answered (486). BURST_CALLS (default 600 a line) shortens it; 0 leaves it out.
#   flood: 10000 datagrams of random bytes, then 10000 INVITEs, at FLOOD_RATE datagrams a
#          second (default 2000, which the unit's socket takes nearly whole; 0: as fast as
#          the sender's socket goes, when the kernel drops most of them): the datagrams the
#          kernel gave solar and those it dropped; solar's heap in use idle, before the
#          flood, right after it and until it is back within 256 KB of before (the call the
#          flood left ringing holds some), and its anonymous memory sampled every 100 ms
#          for the peak (both against idle + 8 MB); the
#          registration refresh that follows (on time), and a call to baresip afterwards
#          (connects).
# Exits non-zero when a goal is missed. Needs root and the bed's tools (scripts/deps.sh);
# gdb for the heap figures (without it, the anonymous memory alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
rate=${FLOOD_RATE:-2000}
burst_calls=${BURST_CALLS:-600}
PREFIX=solarflood
SOLAR_ENV="VOICE_RTP=1"
# A short registration period, so that a refresh falls after the flood. The burst's callers
# reach the lines straight, which the sample settings refuse (603): they are let in here.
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
status=0
miss() { echo "  MISSED: $*"; status=1; }

solar_up "$build"
registered=$(date +%s.%N)
# Idle, both lines registered, before the burst: the baseline of the memory peak.
sleep 3
heap_idle=$(solar_heap)
anon_idle=$(solar_anon)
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
  # The refused calls are released 5 s after their ACKs.
  sleep 8
fi

echo "== flood: 10000 datagrams of random bytes, then 10000 INVITEs to line 1, $rate a second"
# The baseline the heap must come back to: tables grown by the burst keep their size.
heap_before=$(solar_heap)
echo "  heap in use before ${heap_before} KB, anonymous memory $(solar_anon) KB (idle: ${heap_idle} KB, ${anon_idle} KB)"
read -r in0 drop0 < <(udp_counters)
( while :; do solar_anon; sleep 0.1; done ) >"$ONU_ROOT/anon.samples" &
flood_start=$(date +%s.%N)
sampler=$!
ip netns exec "${PREFIX}2" "$root/scripts/solar-flood.py" garbage 198.51.100.1 5060 10000 "$rate" |
  sed 's/^/  /'
ip netns exec "${PREFIX}2" "$root/scripts/solar-flood.py" invite 198.51.100.1 5060 10000 "$rate" 1003 |
  sed 's/^/  /'
flooded=$(date +%s.%N)
read -r in1 drop1 < <(udp_counters)
echo "  solar's socket took $((in1 - in0)) datagrams; the kernel dropped $((drop1 - drop0)) for a full buffer"
heap_peak=$(solar_heap)
back=
if [ -n "$heap_before" ]; then
  for i in $(seq 25); do
    heap=$(solar_heap)
    if [ "$heap" -le $((heap_before + 256)) ]; then
      back=$(awk -v a="$flooded" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
      break
    fi
    sleep 2
  done
else
  sleep 40
fi
stop_sampler
anon_peak=$(sort -n "$ONU_ROOT/anon.samples" | tail -1)
if kill -0 "$SOLAR_PID" 2>/dev/null; then echo "  solar running"; else miss "solar ended"; fi
echo "  anonymous memory: idle ${anon_idle} KB, peak ${anon_peak} KB, now $(solar_anon) KB"
[ "$anon_peak" -le $((anon_idle + 8192)) ] || miss "anonymous memory peak above idle + 8 MB"
if [ -n "$heap_before" ]; then
  echo "  heap in use: before ${heap_before} KB, right after the flood ${heap_peak} KB, now ${heap} KB"
  [ "$heap_peak" -le $((heap_idle + 8192)) ] || miss "heap above idle + 8 MB"
  if [ -n "$back" ]; then
    echo "  heap back within 256 KB of before ${back} s after the flood (goal: 40 s)"
    awk -v b="$back" 'BEGIN { exit !(b <= 40) }' || miss "heap back after more than 40 s"
  else
    miss "heap not back within a minute"
  fi
fi

echo "== the next registration refresh of line 0, and a call"
phone 0 off
phone 0 dial 1002
if "$E2E/journal-wait.sh" "$JOURNAL" '"call":"vnh_SetRtpSessionState","chid":0,"sid":0,"state":3' 10000 \
  >/dev/null; then
  echo "  call to baresip: connected"
else
  miss "call to baresip not connected"
fi
phone 0 on
# Wait until line 0's refresh (every 31 s with a period of 60 s) has passed the flood.
sleep 35
"$E2E/capture.sh" stop flood
# Gaps between line 0's registration (when the status file said so) and its refreshes on
# the wire (the challenged and the authorized REGISTER of one refresh come together); the
# gap that overlaps the flood is on time when it is no longer than the others.
tshark -r "$RUN/flood.pcap" -Y 'sip.Method == "REGISTER" && sip.from.user == "1001" && sip.Expires != 0' \
  -T fields -e frame.time_epoch 2>/dev/null | awk -v r="$registered" -v s="$flood_start" -v f="$flooded" '
    BEGIN { t[0] = r } { t[NR] = $1 } END {
      for (i = 1; i <= NR; i++) {
        if (t[i] - t[i - 1] <= 5) continue
        gap = t[i] - t[i - 1]
        across = t[i - 1] < f && t[i] > s
        if (!across && (usual == "" || gap > usual)) usual = gap
        printf "  refresh of line 0 after %.1f s%s\n", gap, across ? " (across the flood)" : ""
        if (across) crossed = gap
      }
      if (crossed == "") { print "  MISSED: no refresh across the flood"; exit 1 }
      if (usual != "" && crossed > usual + 2) { print "  MISSED: the refresh across the flood came late"; exit 1 }
    }' || status=1
exit $status
