#!/usr/bin/env bash
# Installs whatever Debian packages the build needs and are missing; with --tests, also what
# only the tests use (nginx and iproute2 for the deployment test, Node and npm for the MCP peers
# and the origin comparison, Python for the zone comparison, Prometheus and promtool for the
# metrics, CLDR's own XML for the zone names, Chromium for a page that calls the server);
# with --checks, the formatter and the linter; with --package, Debian's packaging tools.
set -euo pipefail
packages=(g++ cmake make pkg-config tzdata ca-certificates
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libutf8proc-dev libcurl4-openssl-dev libgtest-dev libbenchmark-dev libabsl-dev libicu-dev
  libnova-dev dpkg-dev systemd)
if [ "${1:-}" = "--package" ]; then
  packages+=(debhelper lintian)
fi
if [ "${1:-}" = "--checks" ]; then
  packages+=(clang-format-14 clang-tidy-14)
fi
if [ "${1:-}" = "--tests" ]; then
  packages+=(nginx-light iproute2 python3 prometheus debhelper lintian debootstrap
    systemd-container unicode-cldr-core unicode-data chromium)
  # The MCP peers' tests need Node 18 or later; a Node installed some other way is kept.
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi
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
  # Only the tests use nginx and Prometheus, each run its own: the system's services stay off.
  if [ -d /run/systemd/system ]; then
    [[ " ${missing[*]} " != *" nginx-light "* ]] ||
      $SUDO systemctl disable --now nginx >/dev/null 2>&1 || true
    [[ " ${missing[*]} " != *" prometheus "* ]] ||
      $SUDO systemctl disable --now prometheus prometheus-node-exporter >/dev/null 2>&1 || true
  fi
fi
