#!/usr/bin/env bash
# Builds everything and runs the whole test suite: once as shipped, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz
# targets for FUZZ_SECONDS each (default 60).  Tests whose tools are missing
# on this machine (Wine, mingw-w64, nbdkit, clang) say so and skip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

echo "== test suite"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDRECOVER_BUILD_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDRECOVER_BUILD_TESTS=ON \
  -DFDRECOVER_SANITIZE=ON -DFDRECOVER_BUILD_WIN32=OFF
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzzing"
if command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh
else
  echo "fuzzing skipped: clang++ is not installed (apt-get install clang libclang-rt-14-dev)"
fi
