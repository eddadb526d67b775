#!/usr/bin/env bash
# deps.sh [mips] — installs what building and testing need, on Debian; does nothing when all
# is there. With "mips" (scripts/build.sh mips passes it) it also fetches the source of
# expat for the target tree (see fetch_expat_source).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build make g++ clang lld libclang-rt-14-dev clang-format pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libcurl4-openssl-dev libglib2.0-dev
  libxml2-utils sip-tester coreutils procps
  g++-mips-linux-gnu qemu-user googletest
  tshark kamailio baresip-core iproute2 iputils-ping strace dpkg-dev stress-ng util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

install_missing() {
  echo "installing: ${missing[*]}"
  # tshark asks whether users other than root may capture: no.
  echo "wireshark-common wireshark-common/install-setuid boolean false" |
    $sudo debconf-set-selections
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The test bed starts Kamailio by itself, in a namespace of its own; a service the package
  # started would listen on the machine's own addresses.
  if [[ " ${missing[*]} " == *" kamailio "* ]]; then
    if command -v systemctl >/dev/null && systemctl is-active --quiet kamailio 2>/dev/null; then
      $sudo systemctl stop kamailio
      $sudo systemctl disable kamailio 2>/dev/null || true
    elif command -v service >/dev/null; then
      $sudo service kamailio stop >/dev/null 2>&1 || true
    fi
  fi
}

# Debian has no expat built for the target's processor, so the target tree builds it from
# Debian's own source package of the machine's suite (security fixes included), linked
# statically into the target's programs. The source is fetched once into build/sources/expat
# (out of git; kept when a build tree is removed). apt checks the download against the
# suite's signed index; the source entries it needs are added beside the binary ones, same
# mirrors and suites.
expat_source=$root/build/sources/expat

add_source_entries() {
  local file=/etc/apt/sources.list.d/onu-deb-src.sources
  local from=/etc/apt/sources.list.d/debian.sources
  if [ -f "$from" ]; then
    sed -E 's/^Types:.*/Types: deb-src/' "$from" | $sudo tee "$file" >/dev/null
  elif [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
    file=/etc/apt/sources.list.d/onu-deb-src.list
    sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | $sudo tee "$file" >/dev/null
  else
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
      "Suites: $codename $codename-updates" "Components: main" "" \
      "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
      "Suites: $codename-security" "Components: main" | $sudo tee "$file" >/dev/null
  fi
  echo "added source entries: $file"
  $sudo apt-get update -qq
}

fetch_expat_source() {
  [ -f "$expat_source/expat/lib/expat.h" ] && return 0
  local scratch version unpacked records
  records=$(apt-cache showsrc expat 2>/dev/null || true)
  if ! grep -q '^Package: expat' <<<"$records"; then
    add_source_entries
  fi
  mkdir -p "$(dirname "$expat_source")"
  scratch=$(mktemp -d "$(dirname "$expat_source")/fetch.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$scratch'" EXIT
  # The newest version first; a mirror that does not carry one (some serve no security
  # sources) falls back to the next, down to the suite's own release.
  for version in $(apt-cache showsrc expat | sed -n 's/^Version: //p' | sort -Vru); do
    echo "fetching Debian's expat $version source into $expat_source"
    if (cd "$scratch" && apt-get source -qq "expat=$version" >fetch.log 2>&1); then
      unpacked=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name 'expat-*' | head -n 1)
      break
    fi
    echo "  not available here:" >&2
    grep '^E:' "$scratch/fetch.log" >&2 || true
    find "$scratch" -mindepth 1 -maxdepth 1 ! -name fetch.log -exec rm -rf {} +
  done
  if [ -z "${unpacked:-}" ] || [ ! -f "$unpacked/expat/lib/expat.h" ]; then
    echo "could not fetch and unpack Debian's expat source" >&2
    cat "$scratch/fetch.log" >&2
    exit 1
  fi
  echo "$version" >"$unpacked/debian-version"
  rm -rf "$expat_source"
  mv "$unpacked" "$expat_source"
}

[ ${#missing[@]} -eq 0 ] || install_missing
for tree in "$@"; do
  case "$tree" in
    mips) fetch_expat_source ;;
    *) echo "usage: $0 [mips]" >&2; exit 2 ;;
  esac
done
