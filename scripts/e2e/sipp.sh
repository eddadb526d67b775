#!/bin/bash
# sipp.sh HOST SCENARIO [SIPP ARGUMENTS...]: one sipp run in the bed's host HOST (0, 1 or 2,
# the namespace <P>HOST) from its address and port ${SIPP_PORT:-5080}, bounded by
# ${SIPP_TIMEOUT:-60} seconds (long, so that only a wrong exchange fails it, not a slow
# machine), with its errors and message trace in $RUN/sipp-<scenario>.*.
# SCENARIO is a file, or the name of one of this folder's sipp/ scenarios:
#   register   REGISTER, 401, REGISTER with Authorization, 200 ("-key expires 0": unregister)
#   register-refused  the same ending with a second 401 (a wrong password)
#   call       INVITE, 407, INVITE with Proxy-Authorization, 200, ACK, -d ms, BYE, 200
#   uas-rr     answers an INVITE (180, 200) copying Record-Route, waits for the BYE
# Exit status: sipp's (0 when every call succeeded). PREFIX and RUN: see lib.sh. Example:
#   PREFIX=onut ./sipp.sh 0 call -s 1002 -key caller 1001 -au 1001 -ap pass1001 -m 1 \
#     198.51.100.2
set -u
. "$(dirname "$0")/lib.sh"
[ $# -ge 2 ] || { echo "usage: $0 HOST SCENARIO [SIPP ARGUMENTS...]" >&2; exit 2; }
host=$1 scenario=$2
shift 2
case $host in 0 | 1 | 2) ;; *) echo "HOST must be 0, 1 or 2" >&2; exit 2 ;; esac
[ -f "$scenario" ] || scenario=$E2E_DIR/sipp/$scenario.xml
[ -f "$scenario" ] || { echo "no scenario $scenario" >&2; exit 2; }
name=$(basename "$scenario" .xml)
mkdir -p "$RUN"
# Defaults for the scenarios' keys that the arguments do not give (sipp keeps the first
# value of a key).
extra=()
args=" $* "
[[ $args == *" -key expires "* ]] || extra+=(-key expires 3600)
[[ $args == *" -key caller "* ]] || extra+=(-key caller 1001)
exec ip netns exec "$P$host" sipp -sf "$scenario" -i "198.51.100.$((host + 1))" \
  -p "${SIPP_PORT:-5080}" -nostdin -timeout "${SIPP_TIMEOUT:-60}s" -timeout_error "${extra[@]}" \
  -trace_err -error_file "$RUN/sipp-$name.err" -trace_msg -message_file "$RUN/sipp-$name.msg" \
  "$@" </dev/null >"$RUN/sipp-$name.out" 2>&1
