#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools (debhelper, dpkg-buildpackage) from the
# files of this checkout, into build/package/quenlo_<version>_<arch>.deb; prints its path on
# the last line. QUENLO_MAINTAINER="Name <address>" names another maintainer than debian/'s.
# Installs what it needs, as the other scripts do.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --package >&2
out=$PWD/build/package
rm -rf "$out"
mkdir -p "$out/src"
# The checkout's files, tracked or new but not ignored: the package build writes only under
# build/package, never into the working tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$out/src"
else
  tar --exclude='./build' --exclude='./build-*' -cf - . | tar -xf - -C "$out/src"
fi
if [ -n "${QUENLO_MAINTAINER:-}" ]; then
  sed -i "s|^Maintainer: .*|Maintainer: $QUENLO_MAINTAINER|" "$out/src/debian/control"
  sed -i "s|^ -- .*>  | -- $QUENLO_MAINTAINER  |" "$out/src/debian/changelog"
fi
if ! (cd "$out/src" && dpkg-buildpackage -b -us -uc -j"$(nproc)") >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log" >&2
  exit 1
fi
rm -rf "$out/src"
ls "$out"/quenlo_*.deb
