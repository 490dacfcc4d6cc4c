#!/usr/bin/env bash
# The unit tests and the window's tests (offscreen) under AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/, the clang tree the fuzz targets share, with warnings
# as errors; CTest runs the unit tests two at a time), and the
# tests of books worked side by side, of the base loader, of the base builders and of the window
# (its runs on their threads, Stop, Pause, questions, the page painters) under ThreadSanitizer
# (build-tsan/).
# Any finding or failure fails it.
#   bash scripts/sanitize.sh
# The MySQL side-by-side tests use the server of AMBREL_TEST_MYSQL_* when set, else start their own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
asan_tests=(shell_tests extract_tests lookup_tests basebuild_tests satellites_tests batch_tests ocr_tests ocrd_tests cli_tests)
tsan_filter='SideBySide.*:BatchKilled.*:TitleByText.TwoBooksAtOnce*:TitleByText.ADamagedIndex*:Duplicates.*'
tsan_mysql_filter='MySql.BooksSideBySide*:MySql.AServerGone*:MySql.BooksWithoutAnIsbn*:MySql.StopCancels*'

configure() {  # tree, options...
  local tree="$1"
  shift
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DAMBREL_BUILD_GUI=OFF -DAMBREL_BUILD_TESTS=ON "$@" >/dev/null
}

status=0
run() {  # name, program, arguments...
  local name="$1"
  shift
  local log
  log="$(mktemp)"
  if "$@" --gtest_brief=1 >"$log" 2>&1; then
    echo "$name: $(grep -o '[0-9]* tests\? from .* ran' "$log" | head -1), no findings"
  else
    echo "$name: FAILED"
    grep -E -m1 -A40 'ERROR: AddressSanitizer|runtime error|WARNING: ThreadSanitizer|FAILED' "$log" || tail -60 "$log"
    status=1
  fi
  rm -f "$log"
}

configure build-fuzz -DAMBREL_FUZZ=ON -DAMBREL_WERROR=ON -DAMBREL_BUILD_GUI=ON
cmake --build "$root/build-fuzz" --target "${asan_tests[@]}" gui_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log="$(mktemp)"
if ctest --test-dir "$root/build-fuzz" -L unit -j2 --timeout 600 --output-on-failure >"$log" 2>&1; then
  echo "unit tests (ASan, UBSan): $(grep -o '[0-9]* tests failed out of [0-9]*' "$log" | grep -o '[0-9]*$') tests, no findings"
else
  echo "unit tests (ASan, UBSan): FAILED"
  grep -E -A40 'ERROR: AddressSanitizer|runtime error|\*\*\*Failed|\*\*\*Exception|Timeout' "$log" | head -300 || tail -80 "$log"
  grep -A30 'tests passed' "$log" || true
  status=1
fi
rm -f "$log"
# The window, where its page painters' threads meet it.
QT_QPA_PLATFORM=offscreen run "gui_tests (ASan, UBSan)" "$root/build-fuzz/bin/gui_tests"

configure build-tsan -DAMBREL_TSAN=ON -DAMBREL_BUILD_GUI=ON
cmake --build "$root/build-tsan" --target batch_tests lookup_tests lookup_mysql_tests basebuild_tests shell_tests gui_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run "batch_tests (TSan)" "$root/build-tsan/bin/batch_tests" --gtest_filter="$tsan_filter"
run "lookup_tests (TSan)" "$root/build-tsan/bin/lookup_tests" --gtest_filter='Base.*'
run "lookup_mysql_tests (TSan)" "$root/build-tsan/bin/lookup_mysql_tests" --gtest_filter="$tsan_mysql_filter"
# The base builders: parts of the input read on the cores, the dump's read-ahead thread, the line
# count in parts side by side.
run "basebuild_tests (TSan)" "$root/build-tsan/bin/basebuild_tests" --gtest_filter='Builders.Large*:OpenLibraryRun.*:GzipLines.*'
run "shell_tests (TSan)" "$root/build-tsan/bin/shell_tests" --gtest_filter='LineBlockReader.*:PauseGate.*:QueuedHooks.*'
# The window, where its runs' threads and its page painters meet it. Qt is not built with the
# sanitizer: the allocations its own threads make are left out (tests/tsan-qt.supp). The tests of
# SIGTERM start the program itself, outside these options; the other trees run them.
TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$root/tests/tsan-qt.supp" QT_QPA_PLATFORM=offscreen \
  run "gui_tests (TSan)" "$root/build-tsan/bin/gui_tests" --gtest_filter='-Window.Sigterm*'
exit $status
