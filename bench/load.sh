#!/usr/bin/env bash
# Load on a local quenlo with wrk: /health, then a get_current_time submit. Installs wrk when
# missing. Usage: bench/load.sh [seconds] [connections]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-64}
command -v wrk >/dev/null || { apt-get update -qq && apt-get install -y -qq wrk; }
bash scripts/build.sh >/dev/null
./build/quenlo > /tmp/quenlo-load.log &
server=$!
trap 'kill -INT $server; wait $server || true' EXIT
for _ in $(seq 100); do curl -s localhost:8080/health >/dev/null && break; sleep 0.05; done
script=$(mktemp --suffix=.lua)
cat > "$script" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"type":"get_current_time","data":{"format":"%Y-%m-%d %H:%M:%S"}}'
LUA
echo "== /health"
wrk -t1 -c"$connections" -d"${seconds}s" http://127.0.0.1:8080/health
echo "== /mcp/v1/submit get_current_time"
wrk -t1 -c"$connections" -d"${seconds}s" -s "$script" http://127.0.0.1:8080/mcp/v1/submit
rm -f "$script"
