#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, test and run its demo, skipping
# what is already there. Extra package names may be given as arguments (benchmarks, fuzzing).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libboost-log-dev libboost-filesystem-dev libboost-thread-dev
  libsqlite3-dev sqlite3 libssl-dev libjsoncpp-dev libcurl4-openssl-dev
  googletest libgtest-dev libgmock-dev
  util-linux iproute2 iptables procps python3 binutils openssl
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  if [ "$(id -u)" != 0 ]; then
    echo "deps: run as root to install packages" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
