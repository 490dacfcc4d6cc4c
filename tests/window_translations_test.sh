#!/usr/bin/env bash
# The window's English is whole and current: lupdate, run over the window's code into a copy of
# translations/ambrel_en.ts, finds no caption without its English and none the code no longer
# shows, and no English has a Russian letter in it.
set -euo pipefail
lupdate="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$source/translations/ambrel_en.ts" "$work/ambrel_en.ts"
"$lupdate" -silent -locations none -I "$source/src" "$source/src/gui" -ts "$work/ambrel_en.ts"
status=0
if grep -n 'type="unfinished"' "$work/ambrel_en.ts"; then
  echo "captions of the window without English (build the target ambrel_gui_lib_lupdate, then translate)" >&2
  status=1
fi
if grep -n -E 'type="(vanished|obsolete)"' "$work/ambrel_en.ts"; then
  echo "English of captions the window no longer shows" >&2
  status=1
fi
if grep -n -P '<translation>[^<]*[\x{0400}-\x{04FF}]' "$work/ambrel_en.ts"; then
  echo "Russian letters in the window's English" >&2
  status=1
fi
count="$(grep -c '<source>' "$work/ambrel_en.ts")"
test "$count" -gt 250 || { echo "only $count captions found in the window's code" >&2; status=1; }
exit "$status"
