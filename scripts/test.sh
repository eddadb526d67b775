#!/usr/bin/env bash
# test.sh — installs what is missing, then builds and runs every test twice (a normal
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build), runs the threaded
# stress tests under ThreadSanitizer, checks formatting and runs every fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh"
jobs=${JOBS:-$(nproc)}

"$root/scripts/format.sh" --check

"$root/scripts/build.sh" release
ctest --test-dir build/release -j "$jobs" --timeout 900 --output-on-failure

"$root/scripts/build.sh" sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j "$jobs" --timeout 900 --output-on-failure

"$root/scripts/build.sh" tsan
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build/tsan -L tsan -j "$jobs" --timeout 900 --output-on-failure

"$root/scripts/fuzz.sh" build/sanitize "${FUZZ_SECONDS:-10}"
