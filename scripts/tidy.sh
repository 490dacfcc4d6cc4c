#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every source, the window's too (it is where the
# threads meet), with the compile commands of build/ (bash scripts/build.sh first). Any finding
# fails it.
#   bash scripts/tidy.sh [FILE...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
[ -f build/compile_commands.json ] || { echo "no build/compile_commands.json: run scripts/build.sh first" >&2; exit 2; }
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(ls src/*/*.cpp)
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet >"$log" 2>&1; then
  echo "clang-tidy: no findings in ${#files[@]} files"
else
  grep -E -A3 '(warning|error): ' "$log" || cat "$log"
  echo "clang-tidy: findings (see above)" >&2
  exit 1
fi
