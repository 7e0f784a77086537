#!/usr/bin/env bash
# Builds everything and starts the server on port 8080, saying what it does meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "serve.sh: building into build/ (a first build takes a few minutes)" >&2
bash scripts/build.sh >/dev/null
echo "serve.sh: starting build/quenlo on port 8080; Ctrl-C stops it" >&2
exec ./build/quenlo
