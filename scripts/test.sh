#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, runs clang-tidy on
# the widget-free code, runs every test, then the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer and the side-by-side tests under ThreadSanitizer. Any failure or
# finding fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The fuzz targets first (a tree of their own, built with clang); CTest runs each briefly.
bash scripts/fuzz.sh build
bash scripts/build.sh -DAMBREL_BUILD_TESTS=ON -DAMBREL_WERROR=ON -DAMBREL_FUZZ_BIN="$PWD/build-fuzz/bin"
bash scripts/tidy.sh
export QT_QPA_PLATFORM=offscreen
# The private MariaDB server of the MySQL tests, stopped however the run ends.
db="$(mktemp -d)"
trap 'bash scripts/test-db.sh stop "$db"' EXIT
bash scripts/test-db.sh start "$db"
set -a
. "$db/env"
set +a
ctest --test-dir build --output-on-failure -j2
bash scripts/sanitize.sh
