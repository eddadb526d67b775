#!/usr/bin/env bash
# build.sh <release|sanitize> — configures and builds one of the two build trees.
#   release:  g++, optimised with debug info, warnings as errors, benchmarks.
#   sanitize: clang with AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
jobs=${JOBS:-$(nproc)}
case "$kind" in
  release)
    CC=gcc CXX=g++ cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DONU_WERROR=ON >/dev/null ;;
  sanitize)
    CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug \
      -DONU_WERROR=ON -DONU_SANITIZE=ON -DONU_FUZZ=ON -DONU_BENCH=OFF >/dev/null ;;
  *) echo "usage: $0 release|sanitize" >&2; exit 2 ;;
esac
cmake --build "$root/build/$kind" -j "$jobs"
