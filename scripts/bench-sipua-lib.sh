# bench-sipua-lib.sh — sourced by the user-agent layer's load runs: starts the layer's test
# harness (release tree) under a temporary root, talks to it, and runs sipp against it.
# SUA_HARNESS names another harness binary (to compare builds side by side).
# Sets: harness_pid, port, work. The caller has set root, rate and seconds.
harness=${SUA_HARNESS:-$root/build/release/voip/sipua/tests/sua_harness}
[ -x "$harness" ] || { echo "build the release tree first" >&2; exit 2; }
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; kill "$harness_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/in"
ONU_ROOT="$work" "$harness" <"$work/in" >"$work/out" 2>"$work/err" &
harness_pid=$!
exec 3>"$work/in"
until grep -q '^@@ listening' "$work/out"; do sleep 0.1; done
port=$(awk '/^@@ listening/ {print $4}' "$work/out")

say() { echo "$1" >&3; }
# lift_bounds: the layer's bounds on what received requests make (calls, server
# transactions, event room, heap) would refuse most of a load run's requests: lifted, as
# the runs measure what each request or call costs.
lift_bounds() {
  say "invite-bound 1000000 1000000"
  say "request-bounds 1000000 1000000 1000000 1000000 1048576 1048576"
}
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$harness_pid/status"; }
stats() { say stats; sleep 0.5; grep '^@@ stats' "$work/out" | tail -1 | cut -c4-; echo "  rss $(rss)"; }
cpu() { awk '{printf "%.2f s", ($14 + $15) / 100}' "/proc/$harness_pid/stat"; }

# warm_up <scenario> <address> <timeout>: a few requests first, so that what the first one
# sets up once is in both figures.
warm_up() {
  sipp -sf "$1" -i "$2" -s unit -m 5 -timeout "$3" -nostdin "127.0.0.2:$port" >/dev/null 2>&1
}

# load <scenario> <address>: sipp at the rate for the time; prints its exit and counts.
load() {
  local calls=$((rate * seconds)) start end status
  start=$(date +%s.%N)
  sipp -sf "$1" -i "$2" -s unit -r "$rate" -m "$calls" -l $((rate * 4)) \
    -timeout $((seconds + 60))s -timeout_error -nostdin -trace_stat -stf "$work/stat.csv" \
    "127.0.0.2:$port" >"$work/sipp.txt" 2>&1 && status=0 || status=$?
  end=$(date +%s.%N)
  echo "sipp exit $status after $(echo "$end - $start" | bc) s"
  tail -1 "$work/stat.csv" | awk -F';' '{print "  calls created", $13, " successful", $16, " failed", $18}'
}

# finish: the figures once the last transactions have ended, and the harness's exit.
finish() {
  echo "after the run: $(stats)"
  sleep 40
  echo "after 40 s: $(stats)"
  say quit
  wait "$harness_pid" && echo "harness exit 0" || echo "harness exit $?"
}
