#!/usr/bin/env bash
# check-architecture.sh FLOORS [MAP] — checks the map of the VoIP call manager
# (voip/ARCHITECTURE.md, or MAP) against the tree and against the configure step's floors:
#   - every backticked path (a name with a '/' and an extension) exists in the tree;
#   - every backticked function, written `name()`, is defined in the next path the map
#     cites after it (a definition: a line that starts with what the function returns or
#     with its name, and reaches "{" before ";");
#   - the rows of the floor table ("| floor | `folder` | `library` | ...") are the voip
#     lines of FLOORS ("library: stack floor", written by cmake/OnuLinkGraph.cmake).
# Prints one line per fault and exits 1 when there is any.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
floors=${1:?usage: check-architecture.sh FLOORS [MAP]}
map=${2:-$root/voip/ARCHITECTURE.md}
faults=0
fault() {
  echo "$map: $*"
  faults=$((faults + 1))
}

# defines FILE NAME: whether FILE holds a definition of the function NAME.
defines() {
  awk -v name="$2" '
    function ends(text,   brace, semi) {
      brace = index(text, "{"); semi = index(text, ";")
      if (brace && (!semi || brace < semi)) return 1
      if (semi) return 2
      return 0
    }
    pending {
      verdict = ends($0)
      if (verdict == 1) { found = 1; exit }
      if (verdict == 2) pending = 0
      next
    }
    /^[A-Za-z_]/ {
      # the name as a whole word, directly followed by its parameter list
      line = $0
      while ((at = index(line, name "(")) > 0) {
        before = at > 1 ? substr(line, at - 1, 1) : " "
        if (before !~ /[A-Za-z0-9_]/) {
          verdict = ends(substr(line, at))
          if (verdict == 1) { found = 1; exit }
          if (verdict == 0) pending = 1
          break
        }
        line = substr(line, at + length(name))
      }
    }
    END { exit found ? 0 : 1 }
  ' "$1"
}

# The backticked tokens of the map, in order, one per line (lines joined first, so that a
# token split by a line end is whole).
mapfile -t tokens < <(tr '\n' ' ' <"$map" | grep -o '`[^`]*`' | tr -d '`')
is_path() { [[ $1 == */* && $1 =~ \.[A-Za-z]+$ && $1 != *" "* ]]; }

for ((i = 0; i < ${#tokens[@]}; i++)); do
  token=${tokens[i]}
  if is_path "$token"; then
    [ -e "$root/$token" ] || fault "no file $token"
  elif [[ $token =~ ^[A-Za-z_][A-Za-z0-9_:]*\(\)$ ]]; then
    name=${token%()}
    name=${name##*::}
    file=
    for ((j = i + 1; j < ${#tokens[@]}; j++)); do
      if is_path "${tokens[j]}"; then file=${tokens[j]}; break; fi
    done
    if [ -z "$file" ]; then
      fault "$token: no file cited after it"
    elif [ -f "$root/$file" ] && ! defines "$root/$file" "$name"; then
      fault "$token is not defined in $file"
    fi
  fi
done

# The floor table against the configure step's list.
table=$(sed -n 's/^| *\([0-9][0-9]*\) *| *`[^`]*` *| *`\([A-Za-z0-9_]*\)` *|.*/\2: voip \1/p' "$map" |
  sort)
configured=$(grep ': voip ' "$floors" | sort || true)
if [ -z "$table" ]; then
  fault "no floor table"
elif [ "$table" != "$configured" ]; then
  while IFS= read -r line; do fault "floor table and configure step differ: $line"; done < <(
    diff <(echo "$table") <(echo "$configured") | sed -n 's/^< /only in the map: /p; s/^> /only in the configure step: /p')
fi

[ "$faults" -eq 0 ] || exit 1
