#!/usr/bin/env bash
# build.sh <release|sanitize|tsan> — configures and builds one of the build trees.
#   release:  g++, optimised with debug info, warnings as errors, benchmarks.
#   sanitize: clang with AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets.
#   tsan:     clang with ThreadSanitizer; only the threaded stress tests (label tsan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
jobs=${JOBS:-$(nproc)}
targets=()
case "$kind" in
  release)
    CC=gcc CXX=g++ cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DONU_WERROR=ON >/dev/null ;;
  sanitize)
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug \
      -DONU_WERROR=ON -DONU_SANITIZE=ON -DONU_FUZZ=ON -DONU_BENCH=OFF >/dev/null ;;
  tsan)
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DONU_WERROR=ON -DONU_TSAN=ON -DONU_BENCH=OFF >/dev/null
    targets=(--target sipcore_stress_tests) ;;
  *) echo "usage: $0 release|sanitize|tsan" >&2; exit 2 ;;
esac
cmake --build "$root/build/$kind" -j "$jobs" ${targets[@]+"${targets[@]}"}
