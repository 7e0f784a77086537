#!/usr/bin/env bash
# Builds the envelope reader's libFuzzer target with clang and runs it for a bounded time.
# Usage: fuzz/run.sh [seconds]. Installs clang and its fuzzer runtime when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/corpus"
bash scripts/deps.sh >&2
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
sources=(fuzz/envelope_reader_fuzz.cpp quenlo/json/envelope_reader.cpp
  quenlo/json/surrogate_mender.cpp quenlo/json/writer.cpp quenlo/util/errors.cpp
  quenlo/util/utf8.cpp)
if ! clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Iquenlo "${sources[@]}" \
    -lboost_json $(pkg-config --libs libutf8proc) -o "$out/envelope_reader_fuzz" 2>"$out/build.log"; then
  cat "$out/build.log"
  exit 1
fi
printf '{"type":"get_current_time","data":{"format":"%%Y"}}' > "$out/corpus/seed1"
printf 'null' > "$out/corpus/seed2"
printf '{"TYPE":"\\ud800x","metadata":{"a":null},"timestamp":-1,"data":[1e400]}' > "$out/corpus/seed3"
"$out/envelope_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
  "$out/corpus" 2>&1 | tail -n 5
