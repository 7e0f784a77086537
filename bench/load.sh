#!/usr/bin/env bash
# Load on a local quenlo with wrk: /health, a get_current_time submit, convert_time, add_time and
# time_difference submits, convert_time with cities' names, the Chinese calendar's and the
# working days' operations, and the get_current_time operation
# as an MCP tools/call of the 2025 revisions and of 2026-07-28 (with its _meta and fields); for
# each, requests per second and per CPU-second of the server.
# Installs wrk when missing. Usage: bench/load.sh [seconds] [connections]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-64}
command -v wrk >/dev/null || { apt-get update -qq && apt-get install -y -qq wrk; }
bash scripts/build.sh >/dev/null
./build/quenlo > /tmp/quenlo-load.log &
server=$!
work=$(mktemp -d)
trap 'kill -INT $server; wait $server || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null && break; sleep 0.05; done

post() {  # post NAME BODY [HEADER VALUE]...
  local name=$1 body=$2
  shift 2
  {
    echo 'wrk.method = "POST"'
    echo 'wrk.headers["Content-Type"] = "application/json"'
    while (($#)); do echo "wrk.headers[\"$1\"] = \"$2\""; shift 2; done
    echo "wrk.body = '$body'"
  } > "$work/$name.lua"
}
post submit '{"type":"get_current_time","data":{"format":"%Y-%m-%d %H:%M:%S"}}'
post convert '{"type":"convert_time","data":{"source_timezone":"America/New_York","time":"2026-12-15 09:00","target_timezone":"Europe/Berlin"}}'
post add '{"type":"add_time","data":{"duration":"P1M2DT3H","time":"2026-01-31 09:00","timezone":"America/New_York"}}'
post difference '{"type":"time_difference","data":{"start":"2026-03-07 09:00","end":"2027-11-01 01:30","timezone":"America/New_York","largest_unit":"years","smallest_unit":"days","rounding_mode":"halfExpand"}}'
# The same conversion with the names people give the zones (a city each), through the resolver.
post convert_names '{"type":"convert_time","data":{"source_timezone":"New York","time":"2026-12-15 09:00","target_timezone":"Berlin"}}'
post chinese_date '{"type":"chinese_date","data":{"date":"2027-02-06"}}'
post solar_terms '{"type":"solar_terms","data":{"year":2027}}'
post holidays '{"type":"chinese_holidays","data":{"year":2027}}'
post workday '{"type":"is_workday","data":{"date":"2027-02-14"}}'
post count_days '{"type":"count_workdays","data":{"start":"2027-01-04","end":"2027-12-31"}}'
post mcp '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_current_time","arguments":{"format":"%Y-%m-%d %H:%M:%S"}}}'
post mcp2026 '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_current_time","arguments":{"format":"%Y-%m-%d %H:%M:%S"},"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}}' \
  MCP-Protocol-Version 2026-07-28 Mcp-Method tools/call Mcp-Name get_current_time

cpu_ticks() { awk '{print $14 + $15}' "/proc/$server/stat"; }
run() {
  local name=$1 path=$2 script=${3:-}
  local before after requests
  before=$(cpu_ticks)
  wrk -t1 -c"$connections" -d"${seconds}s" ${script:+-s "$script"} "http://127.0.0.1:8080$path" \
    > "$work/out"
  after=$(cpu_ticks)
  requests=$(awk '/requests in/ {print $1}' "$work/out")
  awk -v n="$name" -v r="$requests" -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" \
    -v s="$seconds" 'BEGIN { printf "%-13s %9d requests  %9.0f/s  %9.0f per server CPU-second\n",
      n, r, r / s, r / (t / hz) }'
}
run health /health
run submit /mcp/v1/submit "$work/submit.lua"
run convert /mcp/v1/submit "$work/convert.lua"
run add /mcp/v1/submit "$work/add.lua"
run diff /mcp/v1/submit "$work/difference.lua"
run convert_names /mcp/v1/submit "$work/convert_names.lua"
run chinese_date /mcp/v1/submit "$work/chinese_date.lua"
run solar_terms /mcp/v1/submit "$work/solar_terms.lua"
run holidays /mcp/v1/submit "$work/holidays.lua"
run workday /mcp/v1/submit "$work/workday.lua"
run count_days /mcp/v1/submit "$work/count_days.lua"
run mcp /mcp "$work/mcp.lua"
run mcp2026 /mcp "$work/mcp2026.lua"
