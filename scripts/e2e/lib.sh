# lib.sh: what the test bed's scripts share (sourced, not run).
#   PREFIX  names the bed: namespaces <PREFIX>0 (device under test, 198.51.100.1),
#           <PREFIX>1 (Kamailio, .2), <PREFIX>2 (baresip, .3), <PREFIX>sw (the bridge).
#           Default "onut"; give each test its own so that beds run side by side.
#   RUN     folder of the bed's logs, PID files, captures and Kamailio's control socket
#           (default /tmp/<PREFIX>/run).
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
P=${PREFIX:-onut}
RUN=${RUN:-/tmp/$P/run}
NAMESPACES="${P}0 ${P}1 ${P}2 ${P}sw"
DEVICE_IP=198.51.100.1
PROXY_IP=198.51.100.2
PHONE_IP=198.51.100.3

case $P in
  *[!A-Za-z0-9_-]* | "" | -*) echo "PREFIX must be letters, digits, '_' or '-': '$P'" >&2; exit 2 ;;
esac
if [ ${#P} -gt 12 ]; then echo "PREFIX longer than 12 characters: '$P'" >&2; exit 2; fi

# ns_exists NAME: the namespace exists (exactly that name).
ns_exists() { [ -e "/run/netns/$1" ]; }

# alive PID: the process runs and is not a zombie.
alive() { local s; s=$(ps -o stat= -p "$1" 2>/dev/null) && [ -n "$s" ] && [ "${s#Z}" = "$s" ]; }

# gone PID: the process has ended (or is a zombie).
gone() { ! alive "$1"; }

# stop_pidfile FILE [GRACE_TENTHS]: ends the process whose PID the file holds: TERM, TERM
# again, then KILL, waiting up to GRACE_TENTHS tenths of a second (default 10) after each;
# the file is removed.
stop_pidfile() {
  local file=$1 grace=${2:-10} pid sig i
  [ -e "$file" ] || return 0
  pid=$(cat "$file")
  case $pid in '' | *[!0-9]*) rm -f "$file"; return 0 ;; esac
  for sig in TERM TERM KILL; do
    alive "$pid" || break
    kill -"$sig" "$pid" 2>/dev/null
    for ((i = 0; i < grace; i++)); do alive "$pid" || break; sleep 0.1; done
  done
  rm -f "$file"
}

# wait_for TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds; fails
# after TENTHS tries.
wait_for() {
  local tries=$1 i
  shift
  for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
