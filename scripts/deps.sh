#!/usr/bin/env bash
# Installs what building and testing need, on Debian; does nothing when all is there.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev clang-format pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libcurl4-openssl-dev libglib2.0-dev
  libxml2-utils sip-tester coreutils procps
  g++-mips-linux-gnu qemu-user googletest
  tshark kamailio baresip-core iproute2 iputils-ping strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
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
