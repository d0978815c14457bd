#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints the performance table; with
# --build-only it stops after the build.  Installs the packages of
# bench/packages.txt that are missing (as root, with apt-get).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
source scripts/packages.sh
ensure_packages bench/packages.txt bench
if [ ${#missing_groups[@]} -gt 0 ]; then
  printf 'benchmarks: cannot run without %s\n' "${missing_groups[@]}" >&2
  exit 1
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFDRECOVER_BUILD_BENCH=ON \
  -DFDRECOVER_BUILD_TESTS=OFF -DFDRECOVER_BUILD_WIN32=OFF >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
python3 bench/report.py build-bench
