#!/usr/bin/env bash
# fuzz.sh <build-dir> [seconds] — runs every fuzz target of the build for a short fixed
# time, from its seed corpus, two at a time; fails on any finding.
set -euo pipefail
build=$1
seconds=${2:-20}
manifest="$build/fuzz-targets.txt"
[ -s "$manifest" ] || { echo "no fuzz targets"; exit 0; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
run_one() {
  local exe=$1 seeds=$2 name corpus
  name=$(basename "$exe")
  corpus="$out/$name-corpus"
  mkdir -p "$corpus"
  local args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$out/$name-" "${args[@]}" >"$out/$name.log" 2>&1; then
    echo "fuzz $name: clean"
  else
    echo "fuzz $name: FINDING"; tail -n 40 "$out/$name.log"
    # The input that found it outlives the run's scratch folder (kept in the build tree,
    # which git ignores, never in the sources).
    mkdir -p "$build/fuzz-findings"
    cp "$out/$name".log "$out/$name"-* "$build/fuzz-findings/" 2>/dev/null || true
    echo "fuzz $name: input and log kept in $build/fuzz-findings/"
    return 1
  fi
}
export -f run_one
export out seconds build
if ! xargs -P 2 -L 1 bash -c 'run_one "$0" "$1"' < "$manifest"; then status=1; fi
exit $status
