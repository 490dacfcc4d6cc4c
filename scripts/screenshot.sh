#!/usr/bin/env bash
# Takes the README's pictures of the window after a batch over the sample collection: the window
# under Xvfb at its default size, its log showing the titles found, and its results table. Needs the tests' build
# (bash scripts/build.sh) and xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
sample="$(mktemp -d)"
trap 'rm -rf "$sample"' EXIT
build/bin/ambrel-make-sample "$sample" >/dev/null
XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1366x768x24" build/bin/ambrel-screenshot docs/window.png "$sample"
# The results table after the same run, with two books the tools cannot read added to the sample.
head -c 300 "$sample/books/Толстой - Война и мир.pdf" >"$sample/books/Повреждённая.pdf"
echo "<html>a web page saved under a book's name</html>" >"$sample/books/Не книга.pdf"
AMBREL_SCREENSHOT_RESULTS=1 XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1366x768x24" \
  build/bin/ambrel-screenshot docs/results.png "$sample"
echo "wrote docs/window.png and docs/results.png"
