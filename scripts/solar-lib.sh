# solar-lib.sh: what the demo and the benchmarks of the call manager daemon share (sourced,
# not run). They run solar of a build tree in a call test bed of their own (scripts/e2e).
#   solar_up BUILD [solar arguments...]
#       brings up the bed ($PREFIX), makes a temporary ONU_ROOT with the settings of
#       samples/voip (the lines' interface is the bed's v0, plus the lines of $SOLAR_SETTINGS),
#       starts the configuration server stand-in and solar in ${PREFIX}0 (with the
#       environment words of $SOLAR_ENV) and waits until both lines are registered.
#       Sets SOLAR_PID, ONU_ROOT, FIFO, JOURNAL. A cross-built BUILD (build/mips) has its
#       solar and configuration server run under its emulator (SOLAR_EMULATOR; SOLAR_PID is
#       then the emulator's process) and the handset the host tree's voicectl
#       ($HOST_BUILD, default build/release).
#   solar_down       stops solar (through its FIFO), the server, the peers and the bed; with
#                    SOLAR_KEEP=1 it keeps the ONU_ROOT folder (logs, journal) and names it.
#   solar_status     the registration status file.
#   solar_anon       solar's anonymous memory in KB (heap, stacks and other private pages).
#   solar_heap       the bytes of solar's heap in use (malloc's own count, across its
#                    arenas), in KB: gdb stops solar for a moment to have it print
#                    malloc_stats to its standard error. Empty without gdb or under an
#                    emulator.
#   solar_call_size FUNCTION
#                    what a function of solar without arguments that returns a size gives
#                    (gdb stops solar for a moment to call it), e.g. sipc_mem_peak. Empty
#                    without gdb or under an emulator.
#   phone LINE ACTION [DIGITS]   a handset on the voice stand-in (handset.sh).
solar_lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
E2E=$solar_lib_root/scripts/e2e
export PREFIX=${PREFIX:-solarbench}
export RUN=${RUN:-/tmp/$PREFIX/run}
SOLAR_PID= solar_holder= solar_server= SOLAR_EMULATOR=

# solar_emulator BUILD: the emulator command of a cross-built tree (from its cache), empty
# for a tree of the build machine.
solar_emulator() {
  local cache=$1/CMakeCache.txt qemu sysroot
  qemu=$(sed -n 's/^ONU_QEMU:[A-Z]*=//p' "$cache" 2>/dev/null)
  sysroot=$(sed -n 's/^ONU_TARGET_SYSROOT:[A-Z]*=//p' "$cache" 2>/dev/null)
  [ -z "$qemu" ] || echo "$qemu -L $sysroot"
}

solar_status() { cat "$ONU_ROOT/tmp/voipstatus" 2>/dev/null; }

solar_anon() { awk '$1 == "Anonymous:" { print $2 }' "/proc/$SOLAR_PID/smaps_rollup"; }

solar_heap() {
  [ -z "$SOLAR_EMULATOR" ] || return 0
  command -v gdb >/dev/null || return 0
  gdb -p "$SOLAR_PID" -batch -nx -ex 'call (void) malloc_stats()' >/dev/null 2>&1 || return 0
  # The last report's total: "Total (incl. mmap):", "system bytes = N", "in use bytes = N".
  grep -a -A2 '^Total (incl. mmap):' "$ONU_ROOT/solar.err" | tail -1 |
    awk '$1 == "in" { print int($NF / 1024) }'
}

solar_call_size() {
  [ -z "$SOLAR_EMULATOR" ] || return 0
  command -v gdb >/dev/null || return 0
  gdb -p "$SOLAR_PID" -batch -nx -ex "print (unsigned long) $1()" 2>/dev/null |
    awk '$1 ~ /^\$[0-9]+$/ && $2 == "=" { print $3 }'
}

phone() { "$E2E/handset.sh" "$ONU_ROOT/voice.sock" "$@"; }

solar_up() {
  local build=$1
  shift
  local solar=$build/voip/callmgr/daemon/solar cfgserver=$build/platform/cfgserver/voip_cfgserver
  SOLAR_EMULATOR=$(solar_emulator "$build")
  export VOICECTL=$build/platform/voice/voicectl
  [ -z "$SOLAR_EMULATOR" ] ||
    VOICECTL=${HOST_BUILD:-$solar_lib_root/build/release}/platform/voice/voicectl
  local program
  for program in "$solar" "$cfgserver" "$VOICECTL"; do
    [ -x "$program" ] || { echo "no $program (build first)" >&2; return 1; }
  done
  "$E2E/netns.sh" up && "$E2E/peers.sh" up || return 1
  ONU_ROOT=$(mktemp -d)
  export ONU_ROOT
  FIFO=$ONU_ROOT/var/run/doroz_odevera.fifo
  JOURNAL=$ONU_ROOT/voice.jsonl
  mkdir -p "$ONU_ROOT"/{bin,etc,tmp,var/run,var/log}
  echo key >"$ONU_ROOT/bin/VoIP_pelagon"
  cp "$solar_lib_root"/samples/voip/{riroz.avod,*.csv} "$ONU_ROOT/etc/"
  { cat "$solar_lib_root/samples/voip/cfgserver.conf"
    echo "voip_interface=v0"
    echo "voip_if_list[0]=v0"
    printf '%s\n' ${SOLAR_SETTINGS:-}; } >"$ONU_ROOT/settings.txt"
  # The server keeps the segment for as long as its standard input stays open.
  mkfifo "$ONU_ROOT/server.in"
  # shellcheck disable=SC2086
  $SOLAR_EMULATOR "$cfgserver" -l 2 -f "$ONU_ROOT/settings.txt" <"$ONU_ROOT/server.in" \
    >"$ONU_ROOT/server.out" 2>&1 &
  solar_server=$!
  sleep 1000000 >"$ONU_ROOT/server.in" 2>/dev/null &
  solar_holder=$!
  ip netns exec "${PREFIX}0" env VOICE_CONTROL="$ONU_ROOT/voice.sock" VOICE_JOURNAL="$JOURNAL" \
    ${SOLAR_ENV:-} $SOLAR_EMULATOR "$solar" "$@" >"$ONU_ROOT/solar.out" 2>"$ONU_ROOT/solar.err" &
  SOLAR_PID=$!
  # The emulated one starts several times slower.
  local i tries=200
  [ -z "$SOLAR_EMULATOR" ] || tries=600
  for i in $(seq $tries); do
    [ "$(solar_status)" = 1010 ] && return 0
    sleep 0.1
  done
  echo "solar did not register (status $(solar_status))" >&2
  return 1
}

solar_down() {
  set +e
  if [ -n "$SOLAR_PID" ] && kill -0 "$SOLAR_PID" 2>/dev/null; then
    echo q >"$FIFO" 2>/dev/null
    local i
    for i in $(seq 50); do kill -0 "$SOLAR_PID" 2>/dev/null || break; sleep 0.1; done
    kill "$SOLAR_PID" 2>/dev/null
  fi
  [ -n "$solar_holder" ] && kill "$solar_holder" 2>/dev/null
  [ -n "$solar_server" ] && wait "$solar_server" 2>/dev/null
  "$E2E/peers.sh" down >/dev/null 2>&1
  "$E2E/netns.sh" down >/dev/null 2>&1
  if [ "${SOLAR_KEEP:-0}" = 1 ]; then
    [ -n "${ONU_ROOT:-}" ] && echo "kept $ONU_ROOT" >&2
  elif [ -n "${ONU_ROOT:-}" ]; then
    rm -rf "$ONU_ROOT"
  fi
  SOLAR_PID= solar_holder= solar_server=
  return 0
}
