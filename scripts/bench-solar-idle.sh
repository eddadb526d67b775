#!/usr/bin/env bash
# bench-solar-idle.sh [build-dir] [seconds] — solar idle with both lines registered: resident
# and anonymous memory, CPU and wake-ups per second over the given time (default 60 s), beside
# baresip idle in the same bed; and the stripped size of the MIPS solar when build/mips has
# one. Given a cross-built tree (build/mips), it measures that tree's solar under its
# emulator (qemu-user: the figures are the emulator's process, for the record, not goals)
# and then the host tree's ($HOST_BUILD, default build/release) the same way, side by side.
# Needs root and the bed's tools (scripts/deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
seconds=${2:-60}
PREFIX=solaridle
. "$root/scripts/solar-lib.sh"
trap solar_down EXIT

# kb PID FIELD FILE: a "<field>: <n> kB" value of /proc/PID/FILE.
kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/$3"; }
# cpu_ticks PID: user and system clock ticks of the process (all threads).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# switches PID: voluntary and involuntary context switches of all its threads.
switches() {
  cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'
}

# measure BUILD: one idle run of BUILD's solar; sets figures to "rss anon cpu% wakeups
# threads baresip-rss baresip-anon seconds".
measure() {
  solar_up "$1"
  sleep 5  # the registrations' answers and the first watchdog of nothing settle
  local pid=$SOLAR_PID ticks0 sw0 t0 ticks1 sw1 t1 baresip
  ticks0=$(cpu_ticks "$pid") sw0=$(switches "$pid") t0=$(date +%s.%N)
  sleep "$seconds"
  ticks1=$(cpu_ticks "$pid") sw1=$(switches "$pid") t1=$(date +%s.%N)
  baresip=$(cat "$RUN/baresip.pid")
  figures=$(awk -v t0="$t0" -v t1="$t1" -v c0="$ticks0" -v c1="$ticks1" -v hz="$(getconf CLK_TCK)" \
      -v s0="$sw0" -v s1="$sw1" -v rss="$(kb "$pid" VmRSS status)" \
      -v anon="$(kb "$pid" Anonymous smaps_rollup)" -v brss="$(kb "$baresip" VmRSS status)" \
      -v banon="$(kb "$baresip" Anonymous smaps_rollup)" \
      -v threads="$(ls /proc/"$pid"/task | wc -l)" 'BEGIN {
    d = t1 - t0
    printf "%.2f %.2f %.3f %.1f %d %.2f %.2f %.0f\n", rss / 1024, anon / 1024,
      100 * (c1 - c0) / hz / d, (s1 - s0) / d, threads, brss / 1024, banon / 1024, d
  }')
  solar_down
}

if [ -z "$(solar_emulator "$build")" ]; then
  measure "$build"
  read -r rss anon cpu wake threads brss banon d <<<"$figures"
  printf 'solar idle, two lines registered, %s s measured\n' "$d"
  printf '  resident memory     %6.2f MB   (goal <= 6.5 MB; baresip idle %.2f MB)\n' "$rss" "$brss"
  printf '  anonymous memory    %6.2f MB   (goal <= 2.5 MB; baresip idle %.2f MB)\n' "$anon" "$banon"
  printf '  CPU                 %6.3f %%    of one core (goal <= 0.3 %%)\n' "$cpu"
  printf '  wake-ups            %6.1f /s   all %d threads (goal <= 25)\n' "$wake" "$threads"
else
  host=$(cd "${HOST_BUILD:-$root/build/release}" && pwd)
  measure "$build"
  read -r mrss manon mcpu mwake mthreads brss banon d <<<"$figures"
  measure "$host"
  read -r hrss hanon hcpu hwake hthreads _ _ _ <<<"$figures"
  printf 'solar idle, two lines registered, %s s measured each: the MIPS build under qemu-user\n' "$d"
  printf '(the emulator'"'"'s process: translated code and its own heap included) beside the host build\n'
  printf '  %-20s %12s %12s\n' "" "MIPS (qemu)" host
  printf '  %-20s %9.2f MB %9.2f MB   (baresip idle %.2f MB)\n' "resident memory" "$mrss" "$hrss" "$brss"
  printf '  %-20s %9.2f MB %9.2f MB   (baresip idle %.2f MB)\n' "anonymous memory" "$manon" "$hanon" "$banon"
  printf '  %-20s %10.3f %% %10.3f %%   of one core\n' CPU "$mcpu" "$hcpu"
  printf '  %-20s %9.1f /s %9.1f /s   all threads (%d and %d)\n' wake-ups "$mwake" "$hwake" \
    "$mthreads" "$hthreads"
fi
if [ -x "$root/build/mips/voip/callmgr/daemon/solar" ]; then
  stripped=$(mktemp)
  mips-linux-gnu-strip -o "$stripped" "$root/build/mips/voip/callmgr/daemon/solar"
  printf '  MIPS solar stripped %6.2f MB   (goal <= 1.3 MB)\n' \
    "$(awk -v b="$(stat -c %s "$stripped")" 'BEGIN { print b / 1048576 }')"
  rm -f "$stripped"
fi
