#!/usr/bin/env bash
# The conventions the tools keep: every C++ file as .clang-format lays it out, and every
# translation unit clean under .clang-tidy (Debian 12's clang-format and clang-tidy, 14). Uses
# the compile commands of the default build, and of the fuzz build when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --checks
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
else
  mapfile -t files < <(find quenlo vantrel bench fuzz deploy -name '*.cpp' -o -name '*.hpp' -o -name '*.h')
fi
echo "== clang-format: ${#files[@]} files"
clang-format-14 --dry-run --Werror "${files[@]}"

[ -f build/compile_commands.json ] || bash scripts/build.sh >/dev/null
echo "== clang-tidy"
# The compile commands are GCC's: clang ignores GCC-only warning options, and the compiler's own
# warnings (errors in CI) are the builds' business, not the linter's.
tidy=(run-clang-tidy-14 -j"$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option
  -extra-arg=-Wno-error)
"${tidy[@]}" -p build "$PWD/(quenlo|vantrel|bench|deploy)/" >build/clang-tidy.log 2>&1 ||
  { grep -E 'error:|warning:' -A3 build/clang-tidy.log | head -n 200; exit 1; }
if [ -f build-fuzz/compile_commands.json ]; then
  "${tidy[@]}" -p build-fuzz "$PWD/fuzz/" >build-fuzz/clang-tidy.log 2>&1 ||
    { grep -E 'error:|warning:' -A3 build-fuzz/clang-tidy.log | head -n 200; exit 1; }
fi
echo "== clean"
