#!/bin/bash
# journal-wait.sh FILE REGEX [TIMEOUT_MS] [AFTER_LINE]: waits until a line of FILE after line
# AFTER_LINE (default 0: any line) matches the extended regular expression REGEX, and prints
# the first such line with its number ("<n>:<line>"); exit 1 when none came within
# TIMEOUT_MS (default 5000). For a voice journal, a SIP trace, a log.
set -u
[ $# -ge 2 ] || { echo "usage: $0 FILE REGEX [TIMEOUT_MS] [AFTER_LINE]" >&2; exit 2; }
file=$1 regex=$2 timeout=${3:-5000} after=${4:-0}
deadline=$(($(date +%s%3N) + timeout))
while :; do
  if [ -e "$file" ]; then
    hit=$(tail -n +"$((after + 1))" "$file" | grep -n -E -m1 -- "$regex") && {
      echo "$((${hit%%:*} + after)):${hit#*:}"
      exit 0
    }
  fi
  [ "$(date +%s%3N)" -ge "$deadline" ] && exit 1
  sleep 0.02
done
