#!/usr/bin/env bash
# demo.sh <build-dir> — the exporter's main job on the bundled sample data.
#
# Under a temporary ONU_ROOT, the exporter files documents for one subscription group:
# twelve CSV documents (enough to fill and close the first control file), then an XDR and
# an XML document written from the sample input. Then it prints the resulting tree, the
# capability file, the range file and the control files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
exporter="$build/ipdr/export/ipdr_exporter"
[ -x "$exporter" ] || { echo "no exporter at $exporter (build first)" >&2; exit 1; }

ONU_ROOT=$(mktemp -d)
export ONU_ROOT
log="$ONU_ROOT.log"
trap 'rm -rf "$ONU_ROOT" "$log"' EXIT

# The sample input names its service-definition schema relative to the repository.
cd "$root"
input=samples/ipdr/input/voip-calls.csv
control="$ONU_ROOT/var/tmp/ipdr/"
group=voip-line-1

# file <encoding> <document name>: one exporter run; prints its exit status.
file() {
  local status=0
  "$exporter" -a "$group" -c "$control" -d "$2" -e "$1" -f /var/tmp/ipdr/Capability.xml \
    -i "$input" >>"$log" 2>&1 || status=$?
  printf '  %-28s encoding %s  exit %s\n' "$2" "$1" "$status"
}

echo "== exporter runs for group $group (ONU_ROOT=$ONU_ROOT)"
echo "-- first run, as it prints its steps:"
"$exporter" -a "$group" -c "$control" -d /report/CSV/calls-01.csv -e 2 \
  -f /var/tmp/ipdr/Capability.xml -i "$input" 2>/dev/null | sed 's/^/  | /'
echo
echo "-- further runs:"
for n in 02 03 04 05 06 07 08 09 10 11 12; do
  file 2 "/report/CSV/calls-$n.csv"
done
file 0 /report/XDR/calls-13.xdr
file 1 /report/XML/calls-14.xml

show() {
  echo
  echo "== $1"
  cat "$2"
  # Range files end without a line feed once rewritten.
  [ -z "$(tail -c1 "$2")" ] || echo
}

echo
echo "== tree under ONU_ROOT"
(cd "$ONU_ROOT" && find . -mindepth 1 | sort | sed 's|^\./||')
show "capability file /var/tmp/ipdr/Capability.xml" "$ONU_ROOT/var/tmp/ipdr/Capability.xml"
show "range file" "$ONU_ROOT/var/tmp/ipdr/$group/$group-range-file"
for ctrl in "$ONU_ROOT/var/tmp/ipdr/$group"/*.ctrl; do
  show "control file $(basename "$ctrl")" "$ctrl"
done

decoder="$build/ipdr/export/ipdr_doc_to_csv"
decoded="$ONU_ROOT/decoded"
mkdir -p "$decoded"
echo
echo "== the XDR document decoded back to CSV by ipdr_doc_to_csv"
"$decoder" "$ONU_ROOT/var/tmp/ipdr/$group/report/XDR/calls-13.xdr" -doctype XDR \
  -outFiledir "$decoded/" >>"$log" 2>&1
for csv in "$decoded"/*.csv; do
  echo "-- $(basename "$csv")"
  cat "$csv"
done
if cmp -s "$decoded/VoIP-Type.csv" "$input"; then
  echo "(identical to the input data file $input)"
fi
