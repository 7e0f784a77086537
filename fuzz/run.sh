#!/usr/bin/env bash
# Builds the envelope reader's libFuzzer target with clang and runs it for a bounded time.
# Usage: fuzz/run.sh [seconds]. Skips (exit 0) when clang's fuzzer runtime is not available.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/corpus"
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not installed; skipped"
  exit 0
fi
sources=(fuzz/envelope_reader_fuzz.cpp quenlo/json/envelope_reader.cpp
  quenlo/json/surrogate_mender.cpp quenlo/json/writer.cpp quenlo/util/errors.cpp)
if ! clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Iquenlo "${sources[@]}" \
    -lboost_json -o "$out/envelope_reader_fuzz" 2>"$out/build.log"; then
  if grep -q "libclang_rt.fuzzer" "$out/build.log"; then
    echo "fuzz: clang's fuzzer runtime (libclang-rt-14-dev) is missing; skipped"
    exit 0
  fi
  cat "$out/build.log"
  exit 1
fi
printf '{"type":"get_current_time","data":{"format":"%%Y"}}' > "$out/corpus/seed1"
printf 'null' > "$out/corpus/seed2"
printf '{"TYPE":"\\ud800x","metadata":{"a":null},"timestamp":-1,"data":[1e400]}' > "$out/corpus/seed3"
"$out/envelope_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
  "$out/corpus" 2>&1 | tail -n 5
