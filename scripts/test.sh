#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, runs clang-tidy on
# the widget-free code, runs every test, then the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer and the side-by-side tests under ThreadSanitizer. Any failure or
# finding fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase's time, printed at the end (and as far as it got when a phase fails).
times=()
phase() {  # name, command...
  local name="$1" start=$SECONDS
  shift
  "$@"
  times+=("$name $((SECONDS - start)) s")
}
report_times() { [ ${#times[@]} -eq 0 ] || printf 'phase times: %s\n' "$(IFS=';'; echo "${times[*]}" | sed 's/;/, /g')"; }
phase install bash scripts/install-deps.sh
# The fuzz targets first (a tree of their own, built with clang); CTest runs each briefly.
phase "fuzz build" bash scripts/fuzz.sh build
# Line tables are all the debug information a failing test needs; full -g costs a third more time.
# The gcc tree: the programs, the window's tests, the benchmarks and the checks of the install; the
# unit tests are built and run once, in the clang tree under the sanitizers (scripts/sanitize.sh).
# The benchmarks are built without optimisation: CTest runs each once at a tiny size, so that one
# that no longer runs fails the command; their figures come from scripts/build.sh's tree.
phase "gcc build" bash scripts/build.sh -DAMBREL_BUILD_TESTS=ON -DAMBREL_UNIT_TESTS=OFF -DAMBREL_QUICK_BENCH=ON \
  -DAMBREL_WERROR=ON -DAMBREL_FUZZ_BIN="$PWD/build-fuzz/bin" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
phase format bash scripts/format-check.sh
phase tidy bash scripts/tidy.sh
export QT_QPA_PLATFORM=offscreen
# The private MariaDB server of the MySQL tests, stopped however the run ends.
db="$(mktemp -d)"
trap 'report_times; bash scripts/test-db.sh stop "$db"' EXIT
phase database bash scripts/test-db.sh start "$db"
set -a
. "$db/env"
set +a
# A test that hangs fails at the timeout instead of holding the run.
phase ctest ctest --test-dir build --output-on-failure -j2 --timeout 600
phase sanitizers bash scripts/sanitize.sh
