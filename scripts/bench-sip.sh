#!/usr/bin/env bash
# bench-sip.sh [build-dir] — the SIP text layer side by side with the yardstick: each round
# runs ../shared/bench/sip/peer-parse.sh (two public SIP parsers over the SIP corpus) and
# this tree's sipcore_bench over the same corpus for the same number of passes, parse and
# parse+serialize; prints the median of each figure and of the rounds' ratios.
#
# ROUNDS (default 5) rounds, PASSES (default 100000) passes over the corpus per run;
# SIP_BENCH_DIR names the folder of the yardstick and the corpus when it is not
# ../shared/bench/sip beside the source tree (or beside the main checkout of a worktree).
# Goal: parse+serialize at least 1.5 times the faster peer's parse+serialize.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
bench="$build/voip/sipcore/sipcore_bench"
shared=${SIP_BENCH_DIR:-$root/../shared/bench/sip}
if [ -z "${SIP_BENCH_DIR:-}" ] && [ ! -d "$shared" ]; then
  # A linked worktree lies elsewhere: look beside the main checkout instead.
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  [ -n "$common" ] && shared=$(dirname "$(dirname "$common")")/shared/bench/sip
fi
[ -x "$bench" ] || { echo "no benchmark at $bench (build the release tree first)" >&2; exit 1; }
[ -x "$shared/peer-parse.sh" ] || { echo "no yardstick at $shared/peer-parse.sh" >&2; exit 1; }
rounds=${ROUNDS:-5}
passes=${PASSES:-100000}

rate() { sed -n "s/^$1 .*rate=\([0-9]*\).*/\1/p"; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 1; r <= rounds; r++)); do
  peers=$(bash "$shared/peer-parse.sh" "$passes")
  ours=$("$bench" "$shared/corpus" --passes="$passes" --parse-only; "$bench" "$shared/corpus" --passes="$passes")
  sp=$(rate "sofia-sip parse " <<<"$peers"); ss=$(rate "sofia-sip parse+serialize" <<<"$peers")
  lp=$(rate "libre parse " <<<"$peers")
  op=$(rate "parse" <<<"$ours"); os=$(rate "parse+serialize" <<<"$ours")
  fastest=$(( sp > lp ? sp : lp ))
  echo "round $r: ours parse $op, parse+serialize $os; sofia-sip parse $sp, parse+serialize $ss; libre parse $lp"
  echo "$op $os $sp $ss $lp" >>"$work/rates"
  awk -v op="$op" -v os="$os" -v fp="$fastest" -v ss="$ss" \
    'BEGIN {printf "%.3f %.3f\n", os / ss, op / fp}' >>"$work/ratios"
done

col() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
echo "medians over $rounds rounds of $passes passes (messages per second):"
echo "  ours:      parse $(col rates 1), parse+serialize $(col rates 2)"
echo "  sofia-sip: parse $(col rates 3), parse+serialize $(col rates 4)"
echo "  libre:     parse $(col rates 5)"
echo "  ratio parse+serialize to the faster peer's parse+serialize: $(col ratios 1) (goal 1.5)"
echo "  ratio parse to the faster peer's parse: $(col ratios 2)"
