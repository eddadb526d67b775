#!/usr/bin/env bash
# sizes.sh <build-dir> — the stripped size of every library and program of a build tree (the
# list CMake writes to deliverables.txt: no tests, fuzz targets, benchmarks or platform
# stand-ins), stripped with the tree's own strip, and their totals: a figure to watch for
# the unit's flash.
set -euo pipefail
build=${1:?usage: sizes.sh <build-dir>}
list="$build/deliverables.txt"
[ -s "$list" ] || { echo "no deliverables list in $build (configure first)" >&2; exit 1; }
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
strip=${strip:-strip}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

programs=0
archives=0
printf '  %-28s %-16s %10s\n' file kind stripped_bytes
while read -r file; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  case "$name" in
    *.a) kind="static library"; "$strip" --strip-unneeded -o "$scratch/$name" "$file" ;;
    *.so | *.so.*) kind="shared library"; "$strip" -o "$scratch/$name" "$file" ;;
    *) kind=program; "$strip" -o "$scratch/$name" "$file" ;;
  esac
  bytes=$(stat -c %s "$scratch/$name")
  if [ "$kind" = "static library" ]; then
    archives=$((archives + bytes))
  else
    programs=$((programs + bytes))
  fi
  printf '  %-28s %-16s %10d\n' "$name" "$kind" "$bytes"
done < <(sort -u "$list")
printf '  %-28s %-16s %10d\n' "total" "programs, .so" "$programs"
printf '  %-28s %-16s %10d\n' "total" "static libs" "$archives"
