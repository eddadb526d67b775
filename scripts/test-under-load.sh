#!/usr/bin/env bash
# test-under-load.sh — the whole CI run (CI=true scripts/test.sh) on two cores that a CPU hog
# keeps busy: it proves the suite passes on a small, loaded CI machine, where readiness
# must be waited for and no test may depend on how fast the machine is. The run and
# stress-ng --cpu 2 are pinned to the same cores; the hog is stopped however the run ends.
# test.sh's table of wall and CPU time per phase is printed at the end, pass or fail.
#
# LOAD_CPUS: the cores to pin to (default 0,1), so that several proofs can run side by side
# on a bigger machine. LOAD_WORKERS: hog workers (default 2). Other variables (JOBS,
# FUZZ_SECONDS, CMAKE_CXX_COMPILER_LAUNCHER...) reach test.sh as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cpus=${LOAD_CPUS:-0,1}
workers=${LOAD_WORKERS:-2}

for tool in taskset stress-ng; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

log=$(mktemp "${TMPDIR:-/tmp}/test-under-load.XXXXXX")
hog=
run=
# stop <pid> [group]: ends a child this script started (the run: its whole process group).
stop() {
  local target=$1
  [ -n "$target" ] && kill -0 "$target" 2>/dev/null || return 0
  if [ "${2:-}" = group ]; then kill -TERM -- "-$target" 2>/dev/null || true; fi
  kill -TERM "$target" 2>/dev/null || true
  wait "$target" 2>/dev/null || true
}
cleanup() {
  stop "$run" group
  stop "$hog"
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The hog runs longer than any run could, and is stopped by the trap.
taskset -c "$cpus" stress-ng --cpu "$workers" --timeout 24h --quiet &
hog=$!
echo "== load: stress-ng --cpu $workers (pid $hog) and the run pinned to cores $cpus"

status=0
start=$(date +%s)
# The run in a process group of its own, waited for in the background, so that an
# interrupt reaches this script at once and the trap ends the run's every process. Under
# taskset, nproc (and so test.sh's build and ctest jobs) counts the pinned cores.
setsid bash -c 'set -o pipefail; CI=true taskset -c "$1" "$2" 2>&1 | tee "$3"' \
  run "$cpus" "$root/scripts/test.sh" "$log" &
run=$!
wait "$run" || status=$?
run=
end=$(date +%s)
stop "$hog"
hog=

echo
echo "== under load (cores $cpus, stress-ng --cpu $workers): exit $status after $((end - start)) s"
# test.sh prints its table of phases last; show it again, as a long log can bury it.
sed -n '/^== time per phase/,$p' "$log"
exit "$status"
