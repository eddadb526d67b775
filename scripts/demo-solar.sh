#!/usr/bin/env bash
# demo-solar.sh [build-dir] — the call manager daemon solar places a call to baresip in the
# call test bed (root, and the bed's tools: scripts/deps.sh installs them).
#
# It brings up a bed of its own (namespaces solardemo0..2 and solardemosw), makes a
# temporary ONU_ROOT with the settings of samples/voip (the lines' interface is the bed's
# v0), starts the configuration server stand-in and solar in the device's namespace, waits
# until both lines are registered, then lifts line 0's handset, dials 1002 (baresip answers
# by itself), talks for three seconds and hangs up. It prints the SIP ladder and the RTP
# streams seen on the bed's bridge, the voice library calls of the call and the call log,
# and stops solar through its control FIFO.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
PREFIX=solardemo
SOLAR_ENV="VOICE_RTP=1"
. "$root/scripts/solar-lib.sh"
trap solar_down EXIT

echo "== test bed $PREFIX: Kamailio at 198.51.100.2, baresip 1002 at 198.51.100.3"
solar_up "$build"
echo "registration status (one character per line and account): $(solar_status)"

echo "== line 0 calls 1002"
"$E2E/capture.sh" start demo
phone 0 off
"$E2E/journal-wait.sh" "$JOURNAL" '"call":"vnh_SetPlayTone".*"tone":12,"play":1' 3000 >/dev/null &&
  echo "dial tone"
phone 0 dial 1002
"$E2E/journal-wait.sh" "$JOURNAL" '"call":"vnh_SetRtpSessionState".*"state":3' 10000 >/dev/null &&
  echo "answered: media running"
sleep 3
phone 0 on
sleep 1
"$E2E/capture.sh" stop demo

echo "== SIP ladder (source, destination, method or status, CSeq, SDP media)"
"$E2E/ladder.sh" "$RUN/demo.pcap"
echo "== RTP streams (source, destination, SSRC, payload, packets, lost)"
"$E2E/ladder.sh" --rtp "$RUN/demo.pcap"
echo "== voice library: tones and media of the call"
grep -E '"call":"(vnh_SetPlayTone|vnh_SetRtpConfig|vnh_SetRtpSessionState)"' "$JOURNAL" |
  cut -c1-160 | tail -n 12
echo "== call log"
sed 's/<[^>]*>/ /g' "$ONU_ROOT"/tmp/call_log* 2>/dev/null | tr -s ' ' | tail -n 3 || true
