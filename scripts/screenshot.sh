#!/usr/bin/env bash
# Takes the README's picture of the window after a batch over the sample collection: the window
# under Xvfb at its default size, its log showing the titles found. Needs the tests' build
# (bash scripts/build.sh) and xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
sample="$(mktemp -d)"
trap 'rm -rf "$sample"' EXIT
build/bin/ambrel-make-sample "$sample" >/dev/null
XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1366x768x24" build/bin/ambrel-screenshot docs/window.png "$sample"
echo "wrote docs/window.png"
