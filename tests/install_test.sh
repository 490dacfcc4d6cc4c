#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) and checks what a user gets: the programs
# run, the menu entry validates, the icon and the manual pages are there.
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
home="$(mktemp -d -p "$root")"
"$root/usr/bin/ambrel-cli" --help | grep -q "^  batch "
AMBREL_HOME="$home" "$root/usr/bin/ambrel-cli" help batch | grep -q "settings it reads"
"$root/usr/bin/ambrel-ocrd" --help | grep -q "FOLDER"
# The text-layer helper is there, and refuses to be run by hand.
status=0
"$root/usr/bin/ambrel-textd" --help 2>/dev/null || status=$?
test "$status" -eq 2
if [ -f "$root/usr/share/applications/ambrel.desktop" ]; then
  desktop-file-validate "$root/usr/share/applications/ambrel.desktop"
  test -f "$root/usr/share/icons/hicolor/scalable/apps/ambrel.svg"
  test -x "$root/usr/bin/ambrel"
  test -f "$root/usr/share/man/man1/ambrel.1.gz"
  test -s "$root/usr/share/ambrel/translations/ambrel_en.qm"
fi
test -f "$root/usr/share/man/man1/ambrel-cli.1.gz"
test -f "$root/usr/share/man/man1/ambrel-ocrd.1.gz"
test -f "$root/usr/share/man/man1/ambrel-textd.1.gz"
for page in ambrel-cli ambrel-ocrd ambrel-textd; do test -f "$root/usr/share/man/ru/man1/$page.1.gz"; done
test ! -f "$root/usr/share/ambrel/translations/ambrel_en.qm" || test -f "$root/usr/share/man/ru/man1/ambrel.1.gz"
test -f "$root/usr/share/doc/ambrel/copyright"
# Installed, the settings go to the user's data folder, never beside the program.
HOME="$home" XDG_DATA_HOME= "$root/usr/bin/ambrel-cli" save-settings
test -f "$home/.local/share/ambrel/ops.txt"
test ! -e "$root/usr/bin/ops.txt"
echo "installed and checked in $root"
