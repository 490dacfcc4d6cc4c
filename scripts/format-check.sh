#!/usr/bin/env bash
# Checks that every line of C++ changed since the commit in .ci/format-base is as clang-format
# (.clang-format) writes it; the code before that commit keeps its own layout (tables laid out by
# hand among it). Any line that clang-format would write otherwise fails it, with the diff.
#   bash scripts/format-check.sh        (bash scripts/format-check.sh --fix formats those lines)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
base="$(tr -d '[:space:]' <.ci/format-base)"
git cat-file -e "$base^{commit}" 2>/dev/null || { echo "format base $base is not in this clone's history" >&2; exit 2; }
paths=(src tests bench samples)
if [ "${1:-}" = "--fix" ]; then
  git clang-format --force --quiet "$base" -- "${paths[@]}" || true
  exit 0
fi
diff="$(git clang-format --diff --quiet "$base" -- "${paths[@]}" 2>&1 || true)"
if [ -z "$diff" ] || [[ "$diff" == *"did not modify any files"* ]] || [[ "$diff" == *"no modified files"* ]]; then
  echo "clang-format: every line changed since $(git log -1 --format=%h "$base") is formatted"
  exit 0
fi
echo "$diff"
echo "clang-format: lines above are not as clang-format writes them (bash scripts/format-check.sh --fix)" >&2
exit 1
