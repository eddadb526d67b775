#!/usr/bin/env bash
# bench-exporter-schema.sh [build-dir] — times whole ipdr_exporter runs whose schema declares
# many elements besides those of the record: the bundled VoIP schema with 0, 8k, 16k, 32k, 64k
# and 200k extra top-level elements (SIZES overrides the list), filing the bundled sample input
# (its records carry structures, so every record type takes the schema's definitions along)
# in XDR and in XML. A run's time must grow in proportion to the schema, not faster: the goal
# is a 200k-element run in under 5 s. Each run's wall-clock time is printed with its processor
# time (user + system), which a loaded machine disturbs less. Exits 1 when a run of 200k or
# more extra elements takes 5 s or longer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
exporter="$build/ipdr/export/ipdr_exporter"
[ -x "$exporter" ] || { echo "no exporter at $exporter (build first)" >&2; exit 1; }
sizes=${SIZES:-"0 8000 16000 32000 64000 200000"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ONU_ROOT="$work/root"

# schema <extra elements>: a copy of the bundled schemas whose VoIP schema declares that many
# more elements; prints the path of its VoIP schema.
schema() {
  local dir="$work/schemas-$1"
  mkdir -p "$dir"
  cp "$root"/samples/ipdr/schemas/*.xsd "$dir/"
  awk -v n="$1" '/<\/schema>/ { for (i = 0; i < n; i++) printf "  <element name=\"extra%d\" type=\"int\"/>\n", i }
                 { print }' "$root/samples/ipdr/schemas/VoIP3.5-A.0.xsd" >"$dir/VoIP3.5-A.0.xsd"
  echo "$dir/VoIP3.5-A.0.xsd"
}

# seconds <command>: "<wall>/<processor>" seconds of one run; a failed run ends the benchmark.
seconds() {
  local times
  times=$(/usr/bin/time -f "%e %U %S %x" "$@" 2>&1 >/dev/null | tail -1)
  set -- $times
  [ "$4" = 0 ] || { echo "a run failed (exit status $4)" >&2; exit 1; }
  awk -v w="$1" -v u="$2" -v s="$3" 'BEGIN { printf "%.2f/%.2f", w, u + s }'
}

missed=0
printf "%10s %14s %14s   (wall/processor seconds)\n" elements xdr xml
for n in $sizes; do
  rm -rf "$ONU_ROOT"
  mkdir -p "$ONU_ROOT"
  input="$work/input-$n.csv"
  sed "1s|^samples/ipdr/schemas/VoIP3.5-A.0.xsd|$(schema "$n")|" \
    "$root/samples/ipdr/input/voip-calls.csv" >"$input"
  row="$n"
  for e in 0 1; do
    t=$(seconds "$exporter" -a bench -c "$ONU_ROOT/var/tmp/ipdr/" -d "/report/doc-$n.$e" -e "$e" \
      -f /var/tmp/ipdr/Capability.xml -i "$input")
    row="$row $t"
    if [ "$n" -ge 200000 ] && awk -v w="${t%%/*}" 'BEGIN { exit !(w >= 5) }'; then missed=1; fi
  done
  printf "%10s %14s %14s\n" $row
done
if [ "$missed" = 1 ]; then
  echo "goal missed: a run of 200k extra elements took 5 s or longer" >&2
  exit 1
fi
