#!/usr/bin/env bash
# Builds everything and runs the whole test suite.  Tests whose tools are
# missing on this machine (Wine, mingw-w64, nbdkit) say so and skip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDRECOVER_BUILD_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
