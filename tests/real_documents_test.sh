#!/usr/bin/env bash
# Real documents nobody here wrote, as Debian ships them (texlive-latex-base-doc: LaTeX News,
# the errata of the LaTeX books, TUGboat's article on babelbib): they cite books by ISBN in their
# reference lists and BibTeX samples. With a base that holds every book they cite, as a real
# Open Library base does, a batch (the ISBN options on, OCR after the text layer as by default)
# must title none of them, name each cited ISBN in its log, and keep the ISBNs it found.
# The package is fetched once into the build tree (apt-get download; the documents' licence, the
# LPPL, is kept with them there).
set -euo pipefail
build="$1"
cli="$build/bin/ambrel-cli"
cache="$build/real-documents"
docs="usr/share/doc/texlive-doc"
wanted=(latex/base/ltnews.pdf latex/base/ltnews36.pdf latex/base/lb2.pdf latex/base/tlc2.pdf latex/base/lgc2.pdf
  latex/base/webcomp.pdf latex/natbib/natbib.pdf bibtex/babelbib/babelbib.pdf bibtex/babelbib/tugboat-babelbib.pdf)
if [ ! -f "$cache/$docs/latex/base/ltnews36.pdf" ]; then
  rm -rf "$cache" && mkdir -p "$cache"
  (cd "$cache" && apt-get download -q texlive-latex-base-doc 2>&1 | grep -v "couldn't be accessed by user '_apt'" || true)
  deb=$(ls "$cache"/texlive-latex-base-doc_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || { echo "could not fetch texlive-latex-base-doc (apt-get download)" >&2; exit 1; }
  members=()
  for f in "${wanted[@]}"; do members+=("./$docs/$f"); done
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$cache" "${members[@]}" ./usr/share/doc/texlive-latex-base-doc/copyright
  rm -f "$deb"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/books" "$work/home"
for f in "${wanted[@]}"; do cp "$cache/$docs/$f" "$work/books/"; done
# Every book they cite, in both ISBN forms where the base keys them so.
printf '%s\r\n' \
  "0201529831,9780201529838;LaTeX: A Document Preparation System;Lamport Leslie;1994;272;0-201-52983-1" \
  "0871703866;Metals Handbook;ASM International;1990;1000;0-87170-386-6" \
  "3540523812;Typesetting with TeX;Springer;1990;300;3-540-52381-2" \
  "0201362996;The LaTeX Companion;Mittelbach Frank, Goossens Michel;2004;1090;0-201-36299-6" \
  "9780321508928;The LaTeX Graphics Companion;Goossens Michel;2007;976;978-0-321-50892-8" \
  "382737166X;Der LaTeX-Begleiter;Mittelbach Frank;2005;1180;3-8273-7166-X" \
  "386894088X;Der LaTeX-Begleiter;Mittelbach Frank;2010;1180;3-86894-088-X" \
  "0201433117;The LaTeX Web Companion;Goossens Michel, Rahtz Sebastian;1999;522;0-201-43311-7" \
  >"$work/base.txt"
log="$work/log.txt"
"$cli" --home "$work/home" --quiet --set "EditNBazaISBN.Text=$work/base.txt" --set CBoxIsbnCheckDigit.Checked=1 \
  --set CBoxIsbnCrossLookup.Checked=1 --set CBoxOcrDigitRepair.Checked=1 --set SpinEditStrBegin.Value=1 \
  --set SpinEditStrEnd.Value=2 batch "$work/books" >"$log" 2>&1 || {
  cat "$log"
  exit 1
}
status=0
titled=$(find "$work/books" -name '*.NameBook' | sort)
if [ -n "$titled" ]; then
  echo "titled with a book they cite:" >&2
  for f in $titled; do echo "  $(basename "$f"): $(head -n 1 "$f")" >&2; done
  status=1
fi
for book in ltnews.pdf ltnews36.pdf tugboat-babelbib.pdf; do
  if [ ! -s "$work/books/$book.ISBN" ]; then
    echo "$book: the ISBNs it prints were not kept in its .ISBN" >&2
    status=1
  fi
done
grep -q "^ISBN цитируемой книги пропущен: 0-201-52983-1 (список литературы)" "$log" || {
  echo "the log does not name the cited ISBN 0-201-52983-1:" >&2
  grep -i isbn "$log" >&2 || true
  status=1
}
[ "$status" -eq 0 ] && echo "${#wanted[@]} real documents: none titled with a book they cite"
exit "$status"
