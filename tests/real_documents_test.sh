#!/usr/bin/env bash
# Real documents nobody here wrote, as Debian ships them: texlive-latex-base-doc (LaTeX News, the
# errata of the LaTeX books, TUGboat's article on babelbib) and r-doc-pdf (the R FAQ, whose book
# list cites ten books by ISBN in author-year entries under no heading). They cite books by ISBN
# in reference lists and BibTeX samples. With a base that holds every book they cite, as a real
# Open Library base does, a batch (the ISBN options on; for the LaTeX documents OCR after the text
# layer, as by default) and then `refind` (over the text OCR left) must title none of them, name
# each cited ISBN in the log, and keep the ISBNs found. And live-manual-epub (the Debian Live
# manual in English and Polish, whose author is "Live Systems Project <debian-live@lists...>"):
# titled in English from their own descriptions, their title lines, new names and references
# carry no address, name the project as one author, and the Polish title is UTF-8. The packages
# are fetched once into the build tree (apt-get download); the documents' copyright files are
# kept with them there.
set -euo pipefail
build="$1"
cli="$build/bin/ambrel-cli"
cache="$build/real-documents"
tex="usr/share/doc/texlive-doc"
wanted=(latex/base/ltnews.pdf latex/base/ltnews36.pdf latex/base/lb2.pdf latex/base/tlc2.pdf latex/base/lgc2.pdf
  latex/base/webcomp.pdf latex/natbib/natbib.pdf bibtex/babelbib/babelbib.pdf bibtex/babelbib/tugboat-babelbib.pdf)
faq="usr/share/R/doc/manual/R-FAQ.pdf"

# fetch PACKAGE MEMBER...: the members of the package's files, extracted into the cache.
fetch() {
  local package="$1" deb
  shift
  mkdir -p "$cache"
  (cd "$cache" && apt-get download -q "$package" 2>&1 | grep -v "couldn't be accessed by user '_apt'" || true)
  deb=$(ls "$cache/${package}"_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { echo "could not fetch $package (apt-get download)" >&2; exit 1; }
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$cache" "$@" "./usr/share/doc/$package/copyright"
  rm -f "$deb"
}
if [ ! -f "$cache/$tex/bibtex/babelbib/tugboat-babelbib.pdf" ]; then
  members=()
  for f in "${wanted[@]}"; do members+=("./$tex/$f"); done
  fetch texlive-latex-base-doc "${members[@]}"
fi
[ -f "$cache/$faq" ] || fetch r-doc-pdf "./$faq"
live="usr/share/doc/live-manual/epub"
[ -f "$cache/$live/live-manual.pl.epub" ] || fetch live-manual-epub "./$live/live-manual.en.epub" "./$live/live-manual.pl.epub"

work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/books" "$work/home"
for f in "${wanted[@]}"; do cp "$cache/$tex/$f" "$work/books/"; done
mkdir -p "$work/faq"
cp "$cache/$faq" "$work/faq/"
# Every book they cite (its real title and authors: a look-alike title would prove nothing), in both
# ISBN forms where the base keys them so.
printf '%s\r\n' \
  "0201529831,9780201529838;LaTeX: A Document Preparation System;Lamport Leslie;1994;272;0-201-52983-1" \
  "0871703866;ASM Handbook. Volume 20. Materials Selection and Design;Dieter George E.;1997;901;0-87170-386-6" \
  "3540523812;Dubbel: Taschenbuch fur den Maschinenbau;Beitz W., Kuttner K.-H.;1990;1500;3-540-52381-2" \
  "0201362996;The LaTeX Companion;Mittelbach Frank, Goossens Michel;2004;1090;0-201-36299-6" \
  "9780321508928;The LaTeX Graphics Companion;Goossens Michel;2007;976;978-0-321-50892-8" \
  "382737166X;Der LaTeX-Begleiter;Mittelbach Frank;2005;1180;3-8273-7166-X" \
  "386894088X;Der LaTeX-Begleiter;Mittelbach Frank;2010;1180;3-86894-088-X" \
  "0201433117;The LaTeX Web Companion;Goossens Michel, Rahtz Sebastian;1999;522;0-201-43311-7" \
  "9780387759357;Software for Data Analysis: Programming with R;Chambers John M.;2008;500;978-0-387-75935-7" \
  "9780387790534;Introductory Statistics with R;Dalgaard Peter;2008;364;978-0-387-79053-4" \
  "9781420063677;R Programming for Bioinformatics;Gentleman Robert;2008;328;978-1-420-06367-7" \
  "9780387758381;Simulation and Inference for Stochastic Differential Equations;Iacus Stefano M.;2008;284;978-0-387-75838-1" \
  "9780387759685;Lattice: Multivariate Data Visualization with R;Sarkar Deepayan;2008;268;978-0-387-75968-5" \
  "9780521872652;A First Course in Statistical Programming with R;Braun W. John, Murdoch Duncan J.;2007;163;9780521872652" \
  "158488486X;R Graphics;Murrell Paul;2005;301;1-58488-486-X" \
  "0387954570;Modern Applied Statistics with S;Venables W. N., Ripley B. D.;2002;495;0-387-95457-0" \
  "0387989570;Mixed-Effects Models in S and S-PLUS;Pinheiro Jose C., Bates Douglas M.;2000;528;0-387-98957-0" \
  "0387985034;Programming with Data;Chambers John M.;1998;469;0-387-98503-4" \
  >"$work/base.txt"
log="$work/log.txt"
run() {  # ambrel-cli's arguments; its output appended to the log
  "$cli" --home "$work/home" --quiet --set "EditNBazaISBN.Text=$work/base.txt" --set CBoxIsbnCheckDigit.Checked=1 \
    --set CBoxIsbnCrossLookup.Checked=1 --set CBoxOcrDigitRepair.Checked=1 "$@" >>"$log" 2>&1 || {
    cat "$log"
    exit 1
  }
}
# The LaTeX documents: the first page and the last two, OCR after the text layer.
run --set SpinEditStrBegin.Value=1 --set SpinEditStrEnd.Value=2 batch "$work/books"
# The FAQ's list of books stands in its middle: every page of its text layer, no OCR.
run --set SpinEditStrBegin.Value=0 --set SpinEditStrEnd.Value=0 --set CBoxUseOCR.Checked=0 batch "$work/faq"
# Again from the satellites: the LaTeX documents' ".txt" is now what OCR read, columns run together.
run refind "$work/books"
run refind "$work/faq"
status=0
titled=$(find "$work/books" "$work/faq" -name '*.NameBook' | sort)
if [ -n "$titled" ]; then
  echo "titled with a book they cite:" >&2
  for f in $titled; do echo "  $(basename "$f"): $(head -n 1 "$f")" >&2; done
  status=1
fi
for book in books/ltnews.pdf books/ltnews36.pdf books/tugboat-babelbib.pdf faq/R-FAQ.pdf; do
  if [ ! -s "$work/$book.ISBN" ]; then
    echo "$book: the ISBNs it prints were not kept in its .ISBN" >&2
    status=1
  fi
done
for cited in "0-201-52983-1 (список литературы)" "0-387-95457-0 (похоже на ссылку на книгу"; do
  grep -q "^ISBN цитируемой книги пропущен: $cited" "$log" || {
    echo "the log does not name the cited ISBN $cited:" >&2
    grep -i isbn "$log" >&2 || true
    status=1
  }
done

# The Live manuals, in English.
mkdir -p "$work/live" "$work/live-home"
cp "$cache/$live/live-manual.en.epub" "$cache/$live/live-manual.pl.epub" "$work/live/"
"$cli" --home "$work/live-home" --quiet --set RGroupLanguage.ItemIndex=1 --set 'EditExt.Text=*.epub;' \
  --set CBoxTitleFromBook.Checked=1 batch "$work/live" >>"$log" 2>&1 || { cat "$log"; exit 1; }
references=$("$cli" --home "$work/live-home" --set 'EditExt.Text=*.epub;' report --format csljson "$work/live" 2>/dev/null)
names=$("$cli" --home "$work/live-home" --set 'EditExt.Text=*.epub;' rename --dry-run "$work/live" 2>/dev/null)
for book in live-manual.en.epub live-manual.pl.epub; do
  [ -s "$work/live/$book.NameBook" ] || { echo "$book: no title from its own description" >&2; status=1; }
done
if grep -q "@" "$work/live/"*.NameBook || grep -q "@" <<<"$references" || grep -q "@" <<<"$names"; then
  echo "an address stands in a title, a reference or a new name:" >&2
  cat "$work/live/"*.NameBook >&2
  echo "$references" "$names" >&2
  status=1
fi
grep -q '"literal": "Live Systems Project"' <<<"$references" || {
  echo "the project is not one author: $references" >&2
  status=1
}
grep -q "Live Systems Project - Live Systems Manual (2015).epub" <<<"$names" || {
  echo "not renamed by its own description: $names" >&2
  status=1
}
head -c 3 "$work/live/live-manual.pl.epub.NameBook" | cmp -s - <(printf '\xEF\xBB\xBF') || {
  echo "the Polish title is not UTF-8 behind a mark" >&2
  status=1
}
[ "$status" -eq 0 ] && echo "$((${#wanted[@]} + 3)) real documents: none titled with a book they cite, none with an address"
exit "$status"
