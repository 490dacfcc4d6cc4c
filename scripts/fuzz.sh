#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs them over their seed corpora.
#   bash scripts/fuzz.sh build                      build the targets only
#   bash scripts/fuzz.sh [--seconds N] [TARGET...]  build, then run each target N seconds (300)
#   bash scripts/fuzz.sh --bin DIR --seconds N T    run one built target (what the tests do)
# A finding stops the run with status 1; its input is kept in build-fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mapfile -t all <"$root/tests/fuzz/targets.txt"
seconds=300
bin=""
targets=()
build_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    build) build_only=1; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if [ -z "$bin" ]; then
  # The same configuration as scripts/sanitize.sh gives this tree, which builds the unit tests in it.
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DAMBREL_BUILD_GUI=ON -DAMBREL_BUILD_TESTS=ON -DAMBREL_FUZZ=ON -DAMBREL_WERROR=ON >/dev/null
  cmake --build "$root/build-fuzz" --target $(printf 'fuzz_%s ' "${all[@]}")
  bin="$root/build-fuzz/bin"
  [ $build_only -eq 0 ] || exit 0
fi

findings="$root/build-fuzz/findings"
mkdir -p "$findings"
status=0
for t in "${targets[@]}"; do
  work="$(mktemp -d)"
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  log="$work/log"
  # Pages of the catalogues come large: their parsers are tried on inputs of up to a megabyte.
  extra=()
  [ "$t" != catalogue_pages ] || extra=(-max_len=1048576)
  # A page at the pixel limit takes seconds to decode under the sanitizers (more on a busy machine).
  timeout=10
  [ "$t" != page_decode ] || timeout=30
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$bin/fuzz_$t" "${extra[@]}" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$t-" "$work" "$root/tests/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz_$t: no findings in ${seconds} s, $runs executions ($((${runs:-0} / seconds)) a second)"
  else
    echo "fuzz_$t: FINDING (input kept in $findings)"
    tail -40 "$log"
    status=1
  fi
  rm -rf "$work"
done
exit $status
