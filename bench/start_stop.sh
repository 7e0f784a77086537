#!/usr/bin/env bash
# Start and stop times of the Release build: exec to accepting on :8080, and SIGTERM to exit
# with nothing open, over RUNS runs (default 50). Usage: bench/start_stop.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -Wall -o "$work/start_stop" bench/start_stop.c
"$work/start_stop" ./build/quenlo "${1:-50}"
