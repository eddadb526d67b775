#!/usr/bin/env bash
# format.sh [--check] — formats every C++ file of the repository with .clang-format,
# or (--check) fails listing the files that are not formatted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = "--check" ]; then
  # One clang-format run over all files (one per file costs a second per hundred files);
  # it names every place that differs.
  status=0
  report=$(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run -Werror 2>&1) || status=$?
  [ "$status" -eq 0 ] && exit 0
  mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)
  if [ ${#bad[@]} -eq 0 ]; then
    printf '%s\n' "$report" >&2
    exit "$status"
  fi
  printf 'not formatted (run scripts/format.sh):\n'; printf '  %s\n' "${bad[@]}"
  exit 1
else
  clang-format -i "${files[@]}"
fi
