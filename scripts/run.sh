#!/usr/bin/env bash
# The run command: installs what is missing, builds the programs (not the tests), prepares the
# sample collection once, and starts the window. Without a display it runs the batch over the
# sample with the command line and prints the titles found.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
mkdir -p build
echo "Building the programs (the first time takes a few minutes; the compiler's output: build/build.log) ..." >&2
if ! bash scripts/build.sh -DAMBREL_BUILD_TESTS=OFF >build/build.log 2>&1; then
  tail -n 40 build/build.log >&2
  echo "The build failed; build/build.log has all of it." >&2
  exit 1
fi

sample="$PWD/build/sample"
# The masks of every format the batch reads (the default is PDF and DjVu only).
masks='*.pdf;*.djv*;*.epub;*.fb2;*.fb2.zip;*.mobi;*.azw3;'
if [ ! -f "$sample/base.txt" ] || [ ! -f "$sample/books/scan0001.djvu" ]; then
  echo "Making the sample collection in $sample ..." >&2
  rm -f "$sample/base.txt.titles"
  build/bin/ambrel-make-sample "$sample" >/dev/null
fi
# The base's title index, by which the book without an ISBN is found by its title page.
if [ ! -f "$sample/base.txt.titles" ]; then
  build/bin/ambrel-cli --home "$sample" --quiet --set "EditNBazaISBN.Text=$sample/base.txt" index-base >/dev/null
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # A first start points the window at the sample: click the list's caption to list the books,
  # "Загрузка в память" on the settings page to load the base, then "Старт!". The settings live in
  # the user's data folder, as an installed program's do: a clean build loses nothing.
  data="${AMBREL_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/ambrel}"
  if [ ! -f "$data/ops.txt" ]; then
    build/bin/ambrel-cli --home "$data" --set "EditDir.Text=$sample/books" --set "EditExt.Text=$masks" \
      --set "EditNBazaISBN.Text=$sample/base.txt" --set CBoxTitleByText.Checked=1 \
      --set RGroupLanguage.ItemIndex=2 save-settings >/dev/null
  fi
  echo "Settings, outcomes and undo journals: $data" >&2
  exec build/bin/ambrel "$@"
fi

echo "No display: the batch over the sample collection with ambrel-cli." >&2
home="$sample/home"
mkdir -p "$home"
# In the system's language (RGroupLanguage 2: Russian when LANG or LANGUAGE begins with "ru").
build/bin/ambrel-cli --home "$home" --set "EditExt.Text=$masks" --set CBoxTitleByText.Checked=1 \
  --set "EditNBazaISBN.Text=$sample/base.txt" --set "RGroupSetFAtt.ItemIndex=1" \
  --set RGroupLanguage.ItemIndex=2 batch "$sample/books" >"$home/batch.log"
echo
echo "Titles found:"
for f in "$sample"/books/*.NameBook; do
  [ -e "$f" ] || continue
  printf '%s\n' "${f##*/}"
  iconv -f CP1251 -t UTF-8 "$f" | sed 's/\r$//; s/^/    /'
done
cat <<EOF

Done: the programs are built in build/bin, and the batch ran over the sample collection in
$sample/books: PDF, DjVu, an EPUB and an FB2 book (its work log: $home/batch.log;
the scanned book's title came through OCR, and scan0001.djvu, which has no ISBN, was found by its
title page in the base's title index: CBoxTitleByText, built by index-base).

To run it over your own books you need an ISBN base. Build one with a converter (on the window's
last tabs, or on the command line):
  build/bin/ambrel-cli --set EditFileOpenLibrary.Text=ol_dump_editions.txt.gz \\
                       --set EditFileOpenLibraryTxt.Text=base.txt convert-openlibrary
      the world's editions, from the Open Library dumps (openlibrary.org/developers/dumps);
  convert-csv: a Russian library's CSV export (EditFileRGB.Text); convert-xml: a store's XML
      feed (EditFileOzon.Text); build/bin/ambrel-cli help COMMAND says more.
Then the batch, with the masks of every format it reads (PDF, DjVu, EPUB, FB2, zipped FB2, MOBI,
AZW3; without EditExt.Text only PDF and DjVu are listed) and the three ISBN options on (they read
an ISBN with a barcode's digits printed under it, as scanned back covers have it, try the other
form of an ISBN the base lacks, and read OCR's letters for digits; off by default):
  build/bin/ambrel-cli --set 'EditExt.Text=$masks' --set CBoxIsbnCheckDigit.Checked=1 \\
                       --set CBoxIsbnCrossLookup.Checked=1 --set CBoxOcrDigitRepair.Checked=1 \\
                       --set EditNBazaISBN.Text=/path/to/base.txt batch /path/to/your/books

Your settings, the outcomes of your runs and the journals that undo a rename or a move live in
${XDG_DATA_HOME:-$HOME/.local/share}/ambrel (AMBREL_HOME or --home DIR for another folder; the
sample's run above kept its own in $home), never in build/: a clean build loses nothing.

The window: build/bin/ambrel (without a display: xvfb-run build/bin/ambrel).
EOF
