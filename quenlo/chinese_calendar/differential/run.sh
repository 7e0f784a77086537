#!/usr/bin/env bash
# Runs a comparison of the Chinese calendar: run.sh TEST.mjs DIR TOOL [ARGS...] installs
# lunar-javascript, astronomy-engine and the Node 22 they run on into DIR from the npm registry,
# pinned by package-lock.json, then runs TEST.mjs there with TOOL (calendar_answers) and ARGS.
# Exits 77 (skipped) when npm is missing.
set -uo pipefail
test=$1 dir=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
command -v npm >/dev/null || { echo "skipped: npm is missing (scripts/deps.sh --tests installs it)"; exit 77; }
mkdir -p "$dir"
# The comparisons share DIR and CTest runs them at once: one installs while the others wait, and
# a file another one may be reading is replaced whole, never rewritten in place.
exec 9>"$dir/.install.lock"
flock 9
if ! cmp -s "$here/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$dir/"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || { echo "npm ci failed"; exit 1; }
fi
for file in "$test" answers.mjs; do
  if ! cmp -s "$here/$file" "$dir/$file"; then
    cp "$here/$file" "$dir/$file.new" && mv -f "$dir/$file.new" "$dir/$file"
  fi
done
exec 9>&-
cd "$dir" && exec node_modules/.bin/node "$test" "$@"
