#!/usr/bin/env bash
# Installs, on Debian 12, what building, running and testing need; does nothing when all of it is
# there already. Needs root (or sudo).
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libsodium-dev libjpeg62-turbo-dev libtesseract-dev libmariadb-dev
  libcurl4-openssl-dev ca-certificates libzip-dev libpugixml-dev libmobi-dev libisal-dev libsimdjson-dev
  libxxhash-dev  # duplicate files, told by their hashes
  # the title index of a base: SQLite's full-text tables, ICU for folding letters
  libsqlite3-dev libicu-dev
  # the text-layer helper: the libraries under pdfinfo, pdftotext, djvused and djvutxt
  libpoppler-private-dev libdjvulibre-dev
  # the page clean-up before OCR
  libleptonica-dev
  # the tools the program runs, and the OCR worker's languages
  poppler-utils djvulibre-bin rhash tesseract-ocr-rus tesseract-ocr-eng
  # tests and benchmarks (djpeg and cjpeg, the tesseract command)
  googletest libgtest-dev libgmock-dev libjpeg-turbo-progs tesseract-ocr openssl desktop-file-utils
  qpdf  # an encrypted PDF for the tests
  unzip  # the loop the reflowable books' benchmark is measured against
  jdupes  # what the duplicates' benchmark is measured against
  pandoc  # the reader the exported references are read back with
  # the Debian package (cmake --build build --target package) and its check
  dpkg-dev lintian
  # the private MariaDB server of the tests (scripts/test-db.sh), without the system service
  mariadb-server-core mariadb-client
  # fuzz targets and the sanitizer builds: clang with libFuzzer and the sanitizers; lld links faster
  clang libclang-rt-14-dev lld
  # the checks of the test command (scripts/tidy.sh)
  clang-tidy
  clang-format  # the lines changed since .ci/format-base (scripts/format-check.sh)
  # the window without a desktop (screenshots, the run command on a headless machine)
  xvfb xauth fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
