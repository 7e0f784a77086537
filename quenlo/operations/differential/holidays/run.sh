#!/usr/bin/env bash
# Compares the holiday and working-day operations with chinese-days (MIT; its own data of the
# State Council's notices, 2004-2026) and, when HOLIDAY_CN_DIR names a copy of holiday-cn's year
# files, with the source of our data itself: run.sh DIR TOOL installs chinese-days into DIR from
# the npm registry, pinned by package-lock.json, then runs check.mjs there with TOOL
# (holiday_answers) and our data folder. Exits 77 (skipped) when npm or node is missing.
set -uo pipefail
dir=$1 tool=$2 data=$3
here=$(cd "$(dirname "$0")" && pwd)
command -v npm >/dev/null && command -v node >/dev/null ||
  { echo "skipped: npm or node is missing (scripts/deps.sh --tests installs them)"; exit 77; }
mkdir -p "$dir"
exec 9>"$dir/.install.lock"
flock 9
if ! cmp -s "$here/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$dir/"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || { echo "npm ci failed"; exit 1; }
fi
cp "$here/check.mjs" "$dir/check.mjs.new" && mv -f "$dir/check.mjs.new" "$dir/check.mjs"
exec 9>&-
cd "$dir" && exec node check.mjs "$tool" "$data"
