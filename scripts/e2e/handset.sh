#!/bin/bash
# handset.sh SOCKET LINE ACTION: a telephone on a line of the voice library stand-in, through
# its control socket (the program's VOICE_CONTROL):
#   off | on       lift or hang up the handset
#   flash          a hook flash
#   dial DIGITS    DTMF digits (0-9 * #)
#   pulse DIGITS   pulse-dialled digits
# VOICECTL names voicectl (default: the release tree's beside this script).
set -u
[ $# -ge 3 ] || { echo "usage: $0 SOCKET LINE off|on|flash|dial DIGITS|pulse DIGITS" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
voicectl=${VOICECTL:-$root/build/release/platform/voice/voicectl}
socket=$1 line=$2
case $3 in
  off | on) exec "$voicectl" -s "$socket" hook "$line" "$3" ;;
  flash) exec "$voicectl" -s "$socket" flash "$line" ;;
  dial) [ $# -eq 4 ] && exec "$voicectl" -s "$socket" digits "$line" "$4" ;;
  pulse) [ $# -eq 4 ] && exec "$voicectl" -s "$socket" pulse "$line" "$4" ;;
esac
echo "usage: $0 SOCKET LINE off|on|flash|dial DIGITS|pulse DIGITS" >&2
exit 2
