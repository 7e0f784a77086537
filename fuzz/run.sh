#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a bounded time.
# Usage: fuzz/run.sh [seconds per target]. Installs clang and its fuzzer runtime when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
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
targets=(envelope_reader_fuzz request_head_fuzz json_rpc_fuzz time_text_fuzz stream_query_fuzz
  origin_host_fuzz duration_fuzz natural_forms_fuzz)
cmake --preset fuzz "-DQUENLO_WERROR=${QUENLO_WERROR:-OFF}" >"$out.configure.log" 2>&1 ||
  { cat "$out.configure.log"; exit 1; }
cmake --build --preset fuzz -j"$(nproc)" >"$out.build.log" 2>&1 || { tail -n 50 "$out.build.log"; exit 1; }

seed() {  # seed TARGET NAME BYTES
  mkdir -p "$out/corpus/$1"
  printf -- "$3" > "$out/corpus/$1/$2"
}
seed envelope_reader_fuzz 1 '{"type":"get_current_time","data":{"format":"%%Y"}}'
seed envelope_reader_fuzz 2 'null'
seed envelope_reader_fuzz 3 '{"TYPE":"\\ud800x","metadata":{"a":null},"timestamp":-1,"data":[1e400]}'
seed request_head_fuzz 1 '\x20POST /e HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3;a=b\r\nabc\r\n0\r\nT: 1\r\n\r\n'
seed request_head_fuzz 2 '\x10GET /a?b=c HTTP/1.0\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\nabcGET'
seed request_head_fuzz 3 '\x05OPTIONS * HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n\r\n'
seed json_rpc_fuzz 1 '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"convert_time","arguments":{}}}'
seed json_rpc_fuzz 2 '{"jsonrpc":"2.0","method":"notifications/initialized"}'
seed json_rpc_fuzz 3 '{"jsonrpc":"2.0","id":"a\\u00e9","result":{}}'
seed time_text_fuzz 1 '\x00''2026-12-15T09:30:15.250+05:45'
seed time_text_fuzz 2 '\x09''9999-12-31 23:59:59'
seed time_text_fuzz 3 '\x13''0001-01-01T00:00'
seed time_text_fuzz 4 '\x2a''23:59'
seed stream_query_fuzz 1 '\x00\x00\x00\x10\x00\x00\x00\x00interval=%%2B5&format=%%25Y-%%25m-%%25d+%%25H:%%25M:%%25S&timezone=Asia%%2FTokyo'
seed stream_query_fuzz 2 '\xff\xff\xff\xff\xff\xff\xff\xffinterval=+%%E3%%80%%802.5;x&interval=3'
seed origin_host_fuzz 1 'http://127.0.0.1:8080'
seed origin_host_fuzz 2 'https://[::1].evil:443'
seed origin_host_fuzz 3 'localhost:8080'
seed duration_fuzz 1 '-P1Y2M3W4DT5H6M7S'
seed duration_fuzz 2 'pt1,5h'
seed duration_fuzz 3 'P104249991374D'
seed natural_forms_fuzz 1 '\x00''2027/02/17 9:30 pm +08:00'
seed natural_forms_fuzz 2 '\x12''明天15时30分'
seed natural_forms_fuzz 3 '\x0c''tomorrow 12am'
seed natural_forms_fuzz 4 '\x01''1 year, 2 months and 1.5 hours'
seed natural_forms_fuzz 5 '\x03''-2小时30分钟'
seed natural_forms_fuzz 6 '\x05''1y2mo3w4d5h6m7s'

for target in "${targets[@]}"; do
  echo "== $target"
  if ! "$out/bin/$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
      -artifact_prefix="$out/" "$out/corpus/$target" >"$out/$target.log" 2>&1; then
    tail -n 60 "$out/$target.log"
    exit 1
  fi
  tail -n 3 "$out/$target.log"
done
