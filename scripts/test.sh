#!/usr/bin/env bash
# test.sh — installs what is missing, checks formatting, then builds and runs every test in
# three trees: release (g++), sanitize (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and mips (the unit's 32-bit big-endian processor; its tests run under qemu-user, all but
# those labelled host_only; then its solar in the call test bed, label callmgr_e2e_target,
# with the release tree's bed tools), and the threaded stress tests under ThreadSanitizer;
# builds the SIP protocol core alone (common/ and voip/sipcore, with its tests, fuzz targets
# and benchmarks) and runs its tests there; runs every fuzz target briefly; prints the
# stripped sizes of the target's libraries and programs, and the time each phase took.
#
# JOBS: parallel jobs (default: the number of processors). FUZZ_SECONDS: time per fuzz
# target (default 6; two targets run at a time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs

ticks_per_second=$(getconf CLK_TCK)
summary=()
total_wall=0
total_cpu=0

# CPU time (user + system, in clock ticks) of every child this shell has waited for, their
# own children included.
child_ticks() {
  local stat
  stat=$(</proc/$$/stat)
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${14} + ${15}))
}

now_ms() { date +%s%3N; }

print_summary() {
  echo
  echo "== time per phase (CPU = user + system of everything the phase ran;"
  echo "   2-core estimate = CPU / 2, for a 2-core CI machine)"
  printf '  %-16s %9s %9s %14s\n' phase wall_s cpu_s 2core_est_s
  local line
  for line in "${summary[@]}"; do echo "$line"; done
  printf '  %-16s %9s %9s %14s\n' total "$(seconds "$total_wall")" \
    "$(seconds "$total_cpu")" "$(seconds $((total_cpu / 2)))"
  # A warm compiler cache makes the builds nearly free: such a total is no estimate of a
  # clean CI machine's run.
  local launcher=${CMAKE_CXX_COMPILER_LAUNCHER:-${CMAKE_C_COMPILER_LAUNCHER:-}}
  if [ -n "$launcher" ]; then
    echo "  (builds through a compiler launcher ($launcher): build CPU is what the cache left)"
  fi
}

# seconds <milliseconds>: as seconds with one decimal.
seconds() { printf '%d.%d' $(($1 / 1000)) $((($1 % 1000) / 100)); }

# phase <name> <command>...: runs one phase and records its wall and CPU time; a failing
# phase ends the run, after the summary of the phases so far.
phase() {
  local name=$1
  shift
  echo
  echo "== $name"
  local start_ms start_ticks status=0
  start_ms=$(now_ms)
  start_ticks=$(child_ticks)
  "$@" || status=$?
  local wall=$(($(now_ms) - start_ms))
  local cpu=$((($(child_ticks) - start_ticks) * 1000 / ticks_per_second))
  total_wall=$((total_wall + wall))
  total_cpu=$((total_cpu + cpu))
  summary+=("$(printf '  %-16s %9s %9s %14s' "$name" "$(seconds "$wall")" "$(seconds "$cpu")" \
    "$(seconds $((cpu / 2)))")")
  if [ "$status" -ne 0 ]; then
    print_summary
    echo
    echo "FAILED: $name (exit $status)"
    exit "$status"
  fi
}

run_ctest() {
  ctest --test-dir "build/$1" -j "$jobs" --timeout 900 --output-on-failure "${@:2}"
}

sanitize_ctest() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest sanitize
}

tsan_ctest() {
  TSAN_OPTIONS=halt_on_error=1 run_ctest tsan -L tsan
}

# The protocol core in a tree of its own, where nothing above it exists: a library of a
# higher floor that it linked again would fail this build. The host tools' tests ran in
# the full trees.
sipcore_alone() {
  "$root/scripts/build.sh" sipcore || return
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest sipcore -LE host_only
}

phase setup "$root/scripts/deps.sh"
phase format "$root/scripts/format.sh" --check
# The trees are built as build.sh builds them for everyone (debug information only as far
# as reports need it, unless DEBUG_INFO=1), so the demo and the benchmarks reuse them.
phase release-build "$root/scripts/build.sh" release
phase release-test run_ctest release
phase sanitize-build "$root/scripts/build.sh" sanitize
phase sanitize-test sanitize_ctest
phase tsan-build "$root/scripts/build.sh" tsan
phase tsan-test tsan_ctest
phase sipcore-alone sipcore_alone
phase fuzz "$root/scripts/fuzz.sh" build/sanitize "${FUZZ_SECONDS:-6}"
phase mips-build "$root/scripts/build.sh" mips
phase mips-test run_ctest mips -LE 'host_only|callmgr_e2e_target'
phase mips-e2e run_ctest mips -L callmgr_e2e_target
phase sizes "$root/scripts/sizes.sh" build/mips

print_summary
