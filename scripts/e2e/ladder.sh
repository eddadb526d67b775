#!/bin/bash
# ladder.sh PCAP: the SIP messages of a capture, one line each, tab-separated:
#   source  destination  method-or-status  CSeq  SDP media lines (";"-separated)  branch
# (the branch of the top Via: with the method or status it tells a retransmission, which
# repeats both, from a new transaction)
# ladder.sh --rtp PCAP: the RTP streams, one line each, tab-separated:
#   source:port  destination:port  SSRC  payload  packets  lost
# (RTP is recognised from the SDP of the same capture.)
set -u
if [ "${1:-}" = --rtp ] && [ $# -eq 2 ]; then
  tshark -r "$2" -q -z rtp,streams 2>/dev/null | awk -v OFS='\t' '
    $7 ~ /^0x[0-9A-Fa-f]+$/ && $4 ~ /^[0-9]+$/ {
      payload = $8
      for (i = 9; i <= NF && $i !~ /^[0-9]+$/; i++) payload = payload " " $i
      print $3 ":" $4, $5 ":" $6, $7, payload, $i, $(i + 1)
    }'
  exit 0
fi
[ $# -eq 1 ] || { echo "usage: $0 [--rtp] PCAP" >&2; exit 2; }
tshark -r "$1" -Y sip -T fields -E separator=/t -E aggregator=';' -e ip.src -e ipv6.src \
  -e ip.dst -e ipv6.dst -e sip.Method -e sip.Status-Code -e sip.CSeq -e sdp.media \
  -e sip.Via.branch 2>/dev/null |
  awk -F'\t' -v OFS='\t' '{ split($9, via, ";"); print $1 $2, $3 $4, $5 $6, $7, $8, via[1] }'
