#!/usr/bin/env bash
# Configures and builds into build/, or with --sanitize an AddressSanitizer + UBSan build into
# build-sanitize/, or with --tsan the threaded tests under ThreadSanitizer into build-tsan/.
# Prints the build folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >&2
dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
targets=()
case "${1:-}" in
  --sanitize)
    dir=build-sanitize
    flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" -DQUENLO_SANITIZE=ON)
    ;;
  --tsan)
    dir=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" -DQUENLO_TSAN=ON)
    targets=(--target quenlo_http_tests quenlo_service_tests)
    ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >&2
cmake --build "$dir" -j"$(nproc)" "${targets[@]}" >&2
echo "$dir"
