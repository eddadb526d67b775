#!/bin/bash
# peers.sh up|down: the far side of the test bed (PREFIX and RUN: see lib.sh).
#   Kamailio in <P>1: registrar and proxy with digest authentication on 198.51.100.2:5060
#     (UDP and TCP, IPv4 and IPv6), users 1001-1004 with passwords pass1001-pass1004.
#     KAM_ARGS adds options, e.g. "-A AUTH_QOP=0" (challenges without qop).
#   baresip in <P>2: user 1002 on 198.51.100.3:5060, answers by itself, sends a 440 Hz tone
#     (PCMU/PCMA); its control channel is 127.0.0.1:4444 inside <P>2 (bs-cmd.sh).
# "up" returns once baresip's registration is in Kamailio's location table. "down" ends
# both by PID: TERM, TERM again, KILL.
set -u
. "$(dirname "$0")/lib.sh"

# bsconf DIR USER PASS LISTEN CTRL REGINT: a baresip configuration of its own (the default
# one loads a sound card driver); the tone source runs only at 48 kHz stereo.
bsconf() {
  mkdir -p "$1"
  cat >"$1/config" <<CFG
poll_method		epoll
sip_listen		$4
call_local_timeout	120
call_max_calls		4
audio_player		aubridge,spk
audio_alert		aubridge,spk
audio_source		ausine,440
ausrc_srate		48000
ausrc_channels		2
module_path		/usr/lib/baresip/modules
module			g711.so
module			ausine.so
module			aubridge.so
module			ctrl_tcp.so
module_tmp		account.so
module_app		menu.so
ctrl_tcp_listen		127.0.0.1:$5
CFG
  echo "<sip:$2@$PROXY_IP>;auth_pass=$3;answermode=auto;audio_codecs=PCMU,PCMA;regint=$6" >"$1/accounts"
  : >"$1/contacts"
}

kamailio_listening() { ip netns exec "${P}1" ss -lun | grep -q "$PROXY_IP:5060"; }
phone_registered() {
  kamcmd -s "unix:$RUN/kamailio_ctl" ul.lookup location s:1002 2>/dev/null | grep -q Address
}

up() {
  mkdir -p "$RUN"
  # shellcheck disable=SC2086
  ip netns exec "${P}1" kamailio -f "$E2E_DIR/kamailio.cfg" -DD -E -Y "$RUN" -m 32 -M 4 \
    ${KAM_ARGS:-} </dev/null >"$RUN/kamailio.log" 2>&1 &
  echo $! >"$RUN/kamailio.pid"
  if ! wait_for 50 kamailio_listening; then
    echo "kamailio did not start, see $RUN/kamailio.log" >&2
    return 1
  fi
  bsconf "$RUN/bs1002" 1002 pass1002 "$PHONE_IP:5060" 4444 600
  ip netns exec "${P}2" baresip -4 -f "$RUN/bs1002" </dev/null >"$RUN/baresip.log" 2>&1 &
  echo $! >"$RUN/baresip.pid"
  if ! wait_for 50 phone_registered; then
    echo "baresip did not register, see $RUN/baresip.log" >&2
    return 1
  fi
}

down() {
  stop_pidfile "$RUN/baresip.pid" 5
  stop_pidfile "$RUN/kamailio.pid" 10
}

case ${1:-} in
  up) up ;;
  down) down ;;
  *) echo "usage: $0 up|down" >&2; exit 2 ;;
esac
