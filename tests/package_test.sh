#!/usr/bin/env bash
# The Debian package of the build, made with cpack into a scratch folder, is lintian-clean: no
# error and no warning.
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb="$(ls "$out"/*.deb)"
lintian --fail-on error,warning --no-tag-display-limit "$deb"
echo "lintian: $(basename "$deb") has no error and no warning"
