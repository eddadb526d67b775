#!/usr/bin/env bash
# build.sh <release|sanitize|tsan|mips|sipcore> — configures and builds one of the build trees.
#   release:  g++, optimised (-O2), warnings as errors, benchmarks.
#   sanitize: clang with AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets;
#             line tables, enough for file:line in the reports.
#   tsan:     clang with ThreadSanitizer; only the threaded stress tests (label tsan); line
#             tables.
#   mips:     the target's processor (32-bit big-endian MIPS) with mips-linux-gnu-g++,
#             optimised for size as for the board; its tests run under qemu-user. Debian
#             has no expat for it: scripts/deps.sh mips fetches Debian's expat source, built
#             in the tree and linked statically. No libcurl (the exporter loads it at run
#             time, only for a URL that is not a local file), no fuzz targets and no
#             benchmarks; the tests of the host's own tools (host_only) are not built, as
#             they are not run there.
#   sipcore:  common/ and voip/sipcore alone (ONU_ONLY=sipcore): the SIP protocol core with its
#             tests, fuzz targets and benchmarks, which must build on nothing above it. It
#             only proves that: the sanitize tree's clang, sanitizers and fuzz instrumentation
#             (its executables need the sanitizer runtime), without debug information, for a
#             short build.
# DEBUG_INFO=1 adds full debug information (-g) to the release, sanitize and tsan trees, for
# a debugger; it costs about a third more compile time. Without it every script (run.sh,
# test.sh, the benchmarks) builds and shares one and the same tree of each kind.
# A compiler cache is used when CMAKE_CXX_COMPILER_LAUNCHER / CMAKE_C_COMPILER_LAUNCHER say
# so (ccache); none is assumed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
jobs=${JOBS:-$(nproc)}
targets=()
# The host trees link with lld, faster than the default linker; the mips tree keeps its
# cross toolchain's own.
lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)

# configure <cmake arguments>: quiet, but for what the configuration leaves out; all of its
# output when it fails. The trees are Ninja trees: make's own dependency scans cost about a
# tenth of a build's CPU. A tree an earlier version configured for make is made anew, as
# CMake cannot change a tree's generator.
configure() {
  local log cache="$root/build/$kind/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; then
    rm -rf "${root:?}/build/$kind"
  fi
  log=$(mktemp)
  if ! cmake -G Ninja "$@" >"$log" 2>&1; then cat "$log" >&2; rm -f "$log"; exit 1; fi
  grep -E '^-- (Left out|expat )' "$log" || true
  rm -f "$log"
}

case "$kind" in
  release)
    debug=-g
    [ "${DEBUG_INFO:-0}" = 0 ] && debug=-g0
    CC=gcc CXX=g++ configure -S "$root" -B "$root/build/release" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" -DONU_WERROR=ON "${lld[@]}" ;;
  sanitize)
    debug=-g
    [ "${DEBUG_INFO:-0}" = 0 ] && debug=-gline-tables-only
    CC=clang CXX=clang++ configure -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="$debug" -DCMAKE_C_FLAGS_DEBUG="$debug" \
      -DONU_WERROR=ON -DONU_SANITIZE=ON -DONU_FUZZ=ON -DONU_BENCH=OFF "${lld[@]}" ;;
  tsan)
    debug=-g
    [ "${DEBUG_INFO:-0}" = 0 ] && debug=-gline-tables-only
    CC=clang CXX=clang++ configure -S "$root" -B "$root/build/tsan" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" -DONU_WERROR=ON -DONU_TSAN=ON \
      -DONU_BENCH=OFF "${lld[@]}"
    targets=(--target sipcore_stress_tests) ;;
  sipcore)
    CC=clang CXX=clang++ configure -S "$root" -B "$root/build/sipcore" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" \
      -DONU_WERROR=ON -DONU_SANITIZE=ON -DONU_FUZZ=ON -DONU_BENCH=ON -DONU_ONLY=sipcore "${lld[@]}" ;;
  mips)
    "$root/scripts/deps.sh" mips
    configure -S "$root" -B "$root/build/mips" \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mips-linux-gnu.cmake" \
      -DCMAKE_BUILD_TYPE=MinSizeRel -DONU_WERROR=ON -DONU_BENCH=OFF -DONU_FUZZ=OFF \
      -DONU_WITH_EXPAT=ON -DONU_EXPAT_SOURCE_DIR="$root/build/sources/expat" ;;
  *) echo "usage: $0 release|sanitize|tsan|mips|sipcore" >&2; exit 2 ;;
esac
cmake --build "$root/build/$kind" -j "$jobs" ${targets[@]+"${targets[@]}"}
