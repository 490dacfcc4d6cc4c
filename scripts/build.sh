#!/usr/bin/env bash
# Configures and builds everything into build/ (Ninja). Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
# The unit tests too, and the benchmarks optimised for measuring, unless the arguments say
# otherwise (the test command builds the unit tests elsewhere and runs the benchmarks only tiny).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBREL_UNIT_TESTS=ON -DAMBREL_QUICK_BENCH=OFF "$@" \
  >/dev/null
cmake --build build
