#!/usr/bin/env bash
# Builds everything and runs every test through CTest. --sanitize: the same suite in an
# ASan+UBSan build; --tsan: the HTTP and service tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
bash scripts/build.sh "$@" >/dev/null
preset=default
case "${1:-}" in
  --sanitize) preset=sanitize ;;
  --tsan) preset=tsan ;;
esac
ctest --preset "$preset" -j"$(nproc)"
