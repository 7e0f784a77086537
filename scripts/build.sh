#!/usr/bin/env bash
# Configures and builds with a CMake preset: the default Release build into build/, or with
# --sanitize the AddressSanitizer + UBSan build into build-sanitize/, or with --tsan the
# threaded tests under ThreadSanitizer into build-tsan/. QUENLO_WERROR=ON (CI) makes warnings
# errors. Prints the build folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >&2
preset=default
case "${1:-}" in
  --sanitize) preset=sanitize ;;
  --tsan) preset=tsan ;;
esac
cmake --preset "$preset" "-DQUENLO_WERROR=${QUENLO_WERROR:-OFF}" >&2
cmake --build --preset "$preset" -j"$(nproc)" >&2
case "$preset" in
  default) echo build ;;
  *) echo "build-$preset" ;;
esac
