#!/usr/bin/env bash
# Configures and builds everything into build/ (Ninja). Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
# The unit tests too unless the arguments say otherwise (the test command builds them elsewhere).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBREL_UNIT_TESTS=ON "$@" >/dev/null
cmake --build build
