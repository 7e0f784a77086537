#!/usr/bin/env bash
# Installs whatever Debian packages the build and the tests need and are missing.
set -euo pipefail
packages=(g++ cmake make pkg-config tzdata ca-certificates
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libutf8proc-dev libcurl4-openssl-dev libgtest-dev libbenchmark-dev libabsl-dev
  dpkg-dev systemd)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
