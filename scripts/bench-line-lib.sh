# bench-line-lib.sh — sourced by the INVITE flood runs: starts the whole-line load program
# (phonecore_flood_line of the release tree, or FLOOD_LINE; it makes its own root) with the
# arguments in the array line_args (if set), its log off unless QLX_LOG_ONOFF says otherwise, and reads its figures.
# Sets: line_pid, target ("address:port"), work. The caller has set root.
line_program=${FLOOD_LINE:-$root/build/release/voip/phonecore/phonecore_flood_line}
[ -x "$line_program" ] || { echo "build the release tree first (phonecore_flood_line)" >&2; exit 2; }
command -v sipp >/dev/null || { echo "sipp is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; kill "$line_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/in"
QLX_LOG_ONOFF=${QLX_LOG_ONOFF:-0} "$line_program" ${line_args[@]+"${line_args[@]}"} <"$work/in" >"$work/out" 2>"$work/err" &
line_pid=$!
exec 3>"$work/in"
for _ in $(seq 100); do grep -q '^@@ listening' "$work/out" && break; sleep 0.1; done
read -r address port < <(awk '/^@@ listening/ {print $3, $4}' "$work/out")
target="$address:$port"

# stats: the line's latest "heap .. peak .. calls .. server_transactions .." figures.
stats() {
  echo stats >&3
  local count
  count=$(grep -c '^@@ stats' "$work/out" || true)
  for _ in $(seq 50); do
    [ "$(grep -c '^@@ stats' "$work/out" || true)" -gt "$count" ] && break
    sleep 0.1
  done
  grep '^@@ stats' "$work/out" | tail -1 | cut -c10-
}
# field <figures> <name>: one figure of a stats line.
field() { awk -v name="$2" '{for (i = 1; i < NF; ++i) if ($i == name) print $(i + 1)}' <<<"$1"; }
# ticks: the line's CPU time so far, in clock ticks (1/100 s).
ticks() { awk '{print $14 + $15}' "/proc/$line_pid/stat"; }
