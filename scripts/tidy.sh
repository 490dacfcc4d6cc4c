#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every source, the window's too (it is where the
# threads meet), with the compile commands of build/ (bash scripts/build.sh first), and with
# readability-function-size (80 lines), which counts only for a function begun on a line changed
# since the commit in .ci/format-base: a new function stays short, the older ones keep their form.
# Any finding fails it.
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
base="$(cat .ci/format-base)"
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet -checks=readability-function-size >"$log" 2>&1 || status=$?
# A long function counts only where it begins on a line changed since the base; every other
# finding counts wherever it is.
if git diff -U0 "$base" -- src | python3 -c '
import re, sys
changed, path = set(), None
for line in sys.stdin:
    if line.startswith("+++ "):
        path = line[6:].strip() if line.startswith("+++ b/") else None
    m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)
    if m and path:
        start, count = int(m.group(1)), int(m.group(2) or "1")
        changed.update((path, n) for n in range(start, start + count))
root = sys.argv[1] + "/"
found = False
lines = open(sys.argv[2], errors="replace").read().splitlines()
for i, line in enumerate(lines):
    m = re.match(r"(.+?):(\d+):\d+: (warning|error): ", line)
    if not m:
        continue
    if "[readability-function-size" in line:
        file = m.group(1)[len(root):] if m.group(1).startswith(root) else m.group(1)
        if (file, int(m.group(2))) not in changed:
            continue
    found = True
    print("\n".join(lines[i:i + 4]))
sys.exit(1 if found else 0)
' "$root" "$log"; then
  echo "clang-tidy: no findings in ${#files[@]} files (no function begun since $base longer than 80 lines)"
elif [ "$status" -ne 0 ] && ! grep -q -E '(warning|error): ' "$log"; then
  cat "$log"
  echo "clang-tidy: failed (see above)" >&2
  exit 1
else
  echo "clang-tidy: findings (see above)" >&2
  exit 1
fi
