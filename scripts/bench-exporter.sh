#!/usr/bin/env bash
# bench-exporter.sh [build-dir] — times whole ipdr_exporter runs side by side with `cp` of the
# same input (hyperfine, in alternating rounds) and prints the ratios of the medians.
#
# Each exporter run files one document from the bundled sample input for one group under a
# temporary ONU_ROOT, as the unit does once per document: the CSV encoding (a synced copy of
# the input plus the capability, range and control files) and the XDR and XML encodings
# (the document written from the input lines). RUNS (default 300) sets the runs per command,
# ROUNDS (default 5) the rounds they are spread over. Besides the wall-clock ratios, the ratios
# of processor time (user + system) are printed: a loaded machine disturbs them less.
# Goals: a CSV run at most 2.5 times `cp`, an XDR run at most 3 times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
exporter="$build/ipdr/export/ipdr_exporter"
[ -x "$exporter" ] || { echo "no exporter at $exporter (build first)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }
runs=${RUNS:-300}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ONU_ROOT="$work/root"
mkdir -p "$ONU_ROOT"
# The sample input names its schema relative to the repository; here it gets the full path.
input="$work/input.csv"
sed "1s|^samples/|$root/samples/|" "$root/samples/ipdr/input/voip-calls.csv" >"$input"
control="$ONU_ROOT/var/tmp/ipdr/"

# run <encoding> <document name>: the command of one run. A run refuses a document name that
# is already filed, so the names the measured runs use hold the shell's process number.
run() {
  echo "$exporter -a bench -c $control -d $2 -e $1 -f /var/tmp/ipdr/Capability.xml -i $input"
}
# One run of each first, so that the measured runs find the group and its files in place.
for e in 2 0 1; do eval "$(run $e /report/first.$e)" >/dev/null 2>&1; done

# Rounds alternate the commands, so that a change of load on a shared machine touches all of
# them alike; each round's ratios are taken from its own medians, and the report gives the
# median of the rounds' ratios.
rounds=${ROUNDS:-5}
per_round=$(( (runs + rounds - 1) / rounds ))
for ((r = 1; r <= rounds; r++)); do
  # Every command goes through the shell (hyperfine subtracts the shell's own start-up).
  hyperfine --style none --warmup 10 --runs "$per_round" --export-csv "$work/round-$r.csv" \
    -n cp "cp $input $work/copy.csv" \
    -n csv "$(run 2 '/report/CSV/doc-$$.csv')" \
    -n xdr "$(run 0 '/report/XDR/doc-$$.xdr')" \
    -n xml "$(run 1 '/report/XML/doc-$$.xml')"
  # Wall-clock medians, and the mean processor time (user + system), which a loaded machine
  # disturbs less.
  awk -F, 'NR > 1 { m[$1] = $4; c[$1] = $5 + $6 }
    END { printf "%.6f %.6f %.6f %.6f %.3f %.3f %.3f %.3f %.3f %.3f\n", m["cp"], m["csv"],
            m["xdr"], m["xml"], m["csv"] / m["cp"], m["xdr"] / m["cp"], m["xml"] / m["cp"],
            c["csv"] / c["cp"], c["xdr"] / c["cp"], c["xml"] / c["cp"] }' \
    "$work/round-$r.csv" >>"$work/rounds.txt"
done

echo "round  median ms: cp     csv     xdr     xml   wall: csv/cp xdr/cp xml/cp   cpu: csv/cp xdr/cp xml/cp"
awk '{ printf "%5d  %14.3f %7.3f %7.3f %7.3f  %12.2f %6.2f %6.2f  %11.2f %6.2f %6.2f\n", NR,
         $1 * 1000, $2 * 1000, $3 * 1000, $4 * 1000, $5, $6, $7, $8, $9, $10 }' "$work/rounds.txt"
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v k="$1" '{ print $k }' "$work/rounds.txt" | median; }
echo "CSV run / cp = $(column 5) (goal <= 2.5), processor time $(column 8)"
echo "XDR run / cp = $(column 6) (goal <= 3), processor time $(column 9)"
echo "XML run / cp = $(column 7), processor time $(column 10)"
