#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints the performance table.
# Needs: apt-get install libbenchmark-dev libfec-dev
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFDRECOVER_BUILD_BENCH=ON \
  -DFDRECOVER_BUILD_TESTS=OFF -DFDRECOVER_BUILD_WIN32=OFF >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
python3 bench/report.py build-bench
