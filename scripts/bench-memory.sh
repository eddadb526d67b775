#!/usr/bin/env bash
# bench-memory.sh [build-dir] — peak memory (maximum resident set size, /usr/bin/time -v) of
# whole program runs on large inputs:
#   - ipdr_doc_to_csv reading XML documents of 10k and 100k records (goal: the 100k figure
#     within 1.5 times the 10k one);
#   - ipdr_exporter filing an XDR document from a 100 MB input data file (goal: under 20 MB),
#     and, for comparison, the same input as an XML and a CSV document. INPUT_MB sets another
#     input size (a build that bounds its input files needs a smaller one).
# The inputs repeat the record lines of the bundled sample input. MB here is 2^20 bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
exporter="$build/ipdr/export/ipdr_exporter"
to_csv="$build/ipdr/export/ipdr_doc_to_csv"
for program in "$exporter" "$to_csv"; do
  [ -x "$program" ] || { echo "no $program (build first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ONU_ROOT="$work/root"
mkdir -p "$ONU_ROOT"
control="$ONU_ROOT/var/tmp/ipdr/"
sample="$root/samples/ipdr/input/voip-calls.csv"

# input <file> <records>: the sample's header with the schema's full path, then `records`
# record lines cycling through the sample's lines.
input() {
  { sed -n "1s|^samples/|$root/samples/|p;2,3p" "$sample"
    awk -v n="$2" 'NR > 3 { line[++count] = $0 } END { for (i = 0; i < n; ++i) print line[i % count + 1] }' "$sample"
  } >"$1"
}

# peak <command...>: runs the command, prints its maximum resident set size in KiB.
peak() {
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || { cat "$work/time.txt" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }

file() { # file <encoding> <input> <document name>
  "$exporter" -a bench -c "$control" -d "$3" -e "$1" -f /var/tmp/ipdr/Capability.xml -i "$2"
}

for n in 10000 100000; do
  input "$work/in-$n.csv" "$n"
  file 1 "$work/in-$n.csv" "/report/XML/doc-$n.xml" >/dev/null 2>&1
  mkdir -p "$work/csv-$n"
  doc="$ONU_ROOT/var/tmp/ipdr/bench/report/XML/doc-$n.xml"
  kib=$(peak "$to_csv" "$doc" -doctype XML -outFiledir "$work/csv-$n/")
  echo "ipdr_doc_to_csv, XML document of $n records ($(du -h "$doc" | cut -f1)): peak $(mb "$kib")"
  eval "to_csv_$n=$kib"
done
awk -v a="$to_csv_10000" -v b="$to_csv_100000" \
  'BEGIN { printf "ipdr_doc_to_csv peak 100k / 10k = %.2f (goal <= 1.5)\n", b / a }'

records=$((${INPUT_MB:-100} * 1024 * 1024 / $(awk 'NR > 3 { s += length($0) + 1; n++ } END { print int(s / n) }' "$sample")))
input "$work/in-100mb.csv" "$records"
echo "input data file of $records records, $(du -h "$work/in-100mb.csv" | cut -f1):"
for e in 0 1 2; do
  name=(XDR XML CSV)
  kib=$(peak "$exporter" -a bench -c "$control" -d "/report/big.$e" -e "$e" \
    -f /var/tmp/ipdr/Capability.xml -i "$work/in-100mb.csv")
  echo "  ipdr_exporter -e $e (${name[$e]}): peak $(mb "$kib")$([ "$e" = 0 ] && echo ' (goal < 20 MB)')"
  rm -f "$ONU_ROOT/var/tmp/ipdr/bench/report/big.$e"
done
