#!/usr/bin/env bash
# Takes the README's pictures of the window after a batch over the sample collection: the window
# under Xvfb at its default size, its log showing the titles found, its results table, the
# rename dialog's preview and the duplicates page; the window and the table in English too; the
# review of a scan, an English book and a failure. Needs the tests' build
# (bash scripts/build.sh) and xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
sample="$(mktemp -d)"
trap 'rm -rf "$sample"' EXIT
build/bin/ambrel-make-sample "$sample" >/dev/null
XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1280x800x24" build/bin/ambrel-screenshot docs/window.png "$sample"
# The results table after the same run on a fresh sample (the titles the first run wrote would be an
# earlier program folder's), with two books the tools cannot read added to it.
rm -rf "$sample"/*
build/bin/ambrel-make-sample "$sample" >/dev/null
head -c 300 "$sample/books/Толстой - Война и мир.pdf" >"$sample/books/Повреждённая.pdf"
echo "<html>a web page saved under a book's name</html>" >"$sample/books/Не книга.pdf"
AMBREL_SCREENSHOT_RESULTS=1 XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1280x800x24" \
  build/bin/ambrel-screenshot docs/results.png "$sample"
# The rename dialog's preview on a fresh sample after its batch.
rm -rf "$sample"/*
build/bin/ambrel-make-sample "$sample" >/dev/null
AMBREL_SCREENSHOT_RENAME='%author% - %title% (%year%)' XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1280x800x24" \
  build/bin/ambrel-screenshot docs/rename.png "$sample"
# The duplicates page on a fresh sample after its batch, with a copy of one book under another name.
rm -rf "$sample"/*
build/bin/ambrel-make-sample "$sample" >/dev/null
cp "$sample/books/Толстой - Война и мир.pdf" "$sample/books/Война и мир (копия).pdf"
AMBREL_SCREENSHOT_DUPLICATES=1 XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1280x800x24" \
  build/bin/ambrel-screenshot docs/duplicates.png "$sample"
# The same window and results table in English (RGroupLanguage.ItemIndex=1), each on a fresh sample.
rm -rf "$sample"/*
build/bin/ambrel-make-sample "$sample" >/dev/null
AMBREL_SCREENSHOT_ENGLISH=1 XDG_RUNTIME_DIR="$sample" xvfb-run -a -s "-screen 0 1280x800x24" \
  build/bin/ambrel-screenshot docs/window-en.png "$sample"
rm -rf "$sample"/*
build/bin/ambrel-make-sample "$sample" >/dev/null
AMBREL_SCREENSHOT_ENGLISH=1 AMBREL_SCREENSHOT_RESULTS=1 XDG_RUNTIME_DIR="$sample" \
  xvfb-run -a -s "-screen 0 1280x800x24" build/bin/ambrel-screenshot docs/results-en.png "$sample"
# The review, each on a fresh sample with a book its tools cannot read: a Russian scan whose ISBN
# the base does not know (its record taken out), the English novel titled by its title page, the
# title page two editions fit, and the failure.
review() {  # OUT NAME [ENGLISH]
  rm -rf "$sample"/*
  build/bin/ambrel-make-sample "$sample" >/dev/null
  head -c 300 "$sample/books/Толстой - Война и мир.pdf" >"$sample/books/Повреждённая.pdf"
  LC_ALL=C sed -i '/^9785389016866;/d' "$sample/base.txt"
  env ${3:+AMBREL_SCREENSHOT_ENGLISH=1} AMBREL_SCREENSHOT_REVIEW="$2" XDG_RUNTIME_DIR="$sample" \
    xvfb-run -a -s "-screen 0 1280x800x24" build/bin/ambrel-screenshot "$1" "$sample"
}
review docs/review-scan.png "(скан)"
review docs/review-en.png novel english
review docs/review-candidates.png scan0217 english
review docs/review-failure.png "Повреждённая"
echo "wrote docs/window.png, docs/results.png, docs/rename.png, docs/duplicates.png, docs/window-en.png," \
  "docs/results-en.png, docs/review-scan.png, docs/review-en.png, docs/review-candidates.png and" \
  "docs/review-failure.png"
