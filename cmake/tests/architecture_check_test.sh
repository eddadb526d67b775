#!/usr/bin/env bash
# The map check against the project's map (it must pass) and against a map with one fault
# of each kind (each must be named).
#   architecture_check_test.sh FLOORS
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-architecture.sh
floors=$1
status=0
"$check" "$floors" || status=1

out=$("$check" "$floors" "$root/cmake/tests/map_with_faults.md")
[ $? -eq 1 ] || { echo "a map with faults passed"; status=1; }
for wanted in \
  "sipc_trace_emit() is not defined in voip/sipcore/src/url.cpp" \
  "no_such_function() is not defined in voip/sipcore/src/trace.cpp" \
  "no file voip/sipcore/src/no_such_file.cpp" \
  "sua_run_once(): no file cited after it" \
  "only in the map: no_such_library: voip 2" \
  "only in the configure step: sipua: voip 3"; do
  grep -qF "$wanted" <<<"$out" || { echo "not reported: $wanted"; status=1; }
done
if grep -qF "sipc_trace_emit() is not defined in voip/sipcore/src/trace.cpp" <<<"$out"; then
  echo "a right citation was reported"
  status=1
fi
[ $status -eq 0 ] || printf 'the check said:\n%s\n' "$out"
exit $status
