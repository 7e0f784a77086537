#!/usr/bin/env bash
# The scrape of a live server as Prometheus sees it: `promtool check metrics` finds nothing in
# it, and a real Prometheus (a throwaway data folder, a 1 s scrape interval, a loopback port)
# scrapes the server: `up` is 1, and PromQL sees the requests this test made.
# Usage: prometheus_test.sh QUENLO. Uses port 8080; exits 77 (skipped) without Prometheus.
set -euo pipefail
quenlo=$1
for tool in prometheus promtool curl /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$quenlo" >"$work/quenlo.log" 2>&1 &
quenloPid=$!
pids+=("$quenloPid")
for _ in $(seq 500); do curl -sf localhost:8080/health >/dev/null && break; sleep 0.01; done

for _ in $(seq 25); do curl -sf localhost:8080/health >/dev/null; done
submit() { curl -s localhost:8080/mcp/v1/submit -d "$1" >/dev/null; }
submit '{"type":"get_current_time","data":{}}'
submit '{"type":"convert_time","data":{"source_timezone":"UTC","time":"09:00","target_timezone":"Asia/Tokyo"}}'
submit '{"type":"convert_time","data":{"source_timezone":"Mars/Olympus","time":"09:00","target_timezone":"UTC"}}'
curl -s localhost:8080/mcp -H 'Content-Type: application/json' \
  -d '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_current_time","arguments":{}}}' >/dev/null
for i in $(seq 40); do curl -s "localhost:8080/unknown/$i" >/dev/null; done

curl -sf localhost:8080/metrics >"$work/scrape.txt"
echo "== promtool check metrics ($(wc -l <"$work/scrape.txt") lines)"
if ! promtool check metrics <"$work/scrape.txt" >"$work/promtool.txt" 2>&1 ||
    [ -s "$work/promtool.txt" ]; then
  cat "$work/promtool.txt"
  exit 1
fi
echo "nothing found"

# A loopback port nothing listens on.
port=0
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 20000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
cat >"$work/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: quenlo
    static_configs:
      - targets: ["127.0.0.1:8080"]
CONFIG
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$port" >"$work/prometheus.log" 2>&1 &
pids+=("$!")

# The value of a PromQL query's single sample, or nothing.
query() {
  curl -sf "http://127.0.0.1:$port/api/v1/query" --data-urlencode "query=$1" |
    /usr/bin/python3 -c 'import json, sys
r = json.load(sys.stdin)["data"]["result"]
print(r[0]["value"][1] if r else "")' 2>/dev/null || true
}
up=""
for _ in $(seq 300); do
  up=$(query 'up{job="quenlo"}')
  [ "$up" = 1 ] && break
  sleep 0.1
done
echo "== PromQL"
echo "up{job=\"quenlo\"} = $up"
[ "$up" = 1 ] || { tail -n 20 "$work/prometheus.log"; exit 1; }
fail=0
expect() {  # expect QUERY MINIMUM [MAXIMUM]
  local value
  value=$(query "$1")
  echo "$1 = $value"
  /usr/bin/python3 -c "import sys; v = float('${value:-nan}'); sys.exit(0 if $2 <= v <= ${3:-$2} else 1)" ||
    { echo "  expected $2..${3:-$2}"; fail=1; }
}
# The test's own requests; the probes before them add a few /health requests.
expect 'quenlo_http_requests_total{job="quenlo",endpoint="health",code="200"}' 26 1000
expect 'sum(quenlo_http_requests_total{job="quenlo",endpoint="other"})' 40
expect 'quenlo_operations_total{job="quenlo",operation="convert_time",outcome="failure"}' 1
expect 'quenlo_operations_total{job="quenlo",operation="convert_time",outcome="success"}' 1
expect 'quenlo_operations_total{job="quenlo",operation="get_current_time",outcome="success"}' 2
expect 'quenlo_http_request_duration_seconds_count{job="quenlo",endpoint="mcp"}' 1
expect 'histogram_quantile(0.5, quenlo_http_request_duration_seconds_bucket{job="quenlo",endpoint="health"}) > 0' 0 10
expect 'quenlo_build_info{job="quenlo"}' 1
[ "$fail" = 0 ] || exit 1

kill -TERM "$quenloPid"
status=0
wait "$quenloPid" || status=$?
echo "quenlo exited with $status"
[ "$status" = 0 ]
