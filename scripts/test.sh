#!/usr/bin/env bash
# Builds everything and runs every test through CTest. --sanitize: the same suite in an
# ASan+UBSan build; --tsan: the HTTP and service tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
dir=$(bash scripts/build.sh "$@" | tail -n 1)
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
selection=()
[ "${1:-}" = "--tsan" ] && selection=(-L threads)
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "${selection[@]}"
