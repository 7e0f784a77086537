#!/usr/bin/env bash
# Builds everything and starts the server on port 8080.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
exec ./build/quenlo
