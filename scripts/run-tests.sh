#!/usr/bin/env bash
# Sets up the machine and runs the whole test suite: installs the packages of
# scripts/test-packages.txt that are missing (as root, with apt-get), builds
# and runs the suite once as shipped, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets for FUZZ_SECONDS each
# (default 60).  Warnings are errors here.  What cannot run for want of a
# tool skips, and the last lines say what was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# shellcheck source=scripts/packages.sh
source scripts/packages.sh
ensure_packages scripts/test-packages.txt
skips=("${missing_groups[@]}")
if [ "$(id -u)" -ne 0 ]; then
  skips+=("failed-reads, fat: the tests that mount images with FUSE (that needs root)")
  skips+=("root-only cases: loop devices, device nodes, mount namespaces and files of another user (not root)")
elif [ ! -e /dev/fuse ]; then
  skips+=("failed-reads, fat: the tests that mount images with FUSE (/dev/fuse is not available)")
fi
if [ ${#skips[@]} -gt 0 ]; then
  echo "== these groups will skip:"
  printf '   %s\n' "${skips[@]}"
fi

ctest_skipped=()
summary() {
  echo "== summary of what was skipped"
  if [ ${#skips[@]} -eq 0 ] && [ ${#ctest_skipped[@]} -eq 0 ]; then
    echo "   nothing"
    return
  fi
  for s in "${skips[@]}" "${ctest_skipped[@]}"; do echo "   $s"; done
}
trap summary EXIT

# Runs CTest in build tree $1 and notes how many of its tests skipped.
run_ctest() {
  local log=$1/ctest.log count
  ctest --test-dir "$1" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  count=$(grep -c '(Skipped)' "$log" || true)
  if [ "$count" -gt 0 ]; then
    ctest_skipped+=("$count CTest tests skipped in $1 (their reasons are in $log):")
    while IFS= read -r name; do ctest_skipped+=("  $name"); done < <(
      grep '(Skipped)' "$log" | sed -E 's/^[[:space:]]*[0-9]+ - //; s/ +#.*//; s/ \(Skipped\)$//')
  fi
}

echo "== test suite"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDRECOVER_BUILD_TESTS=ON -DFDRECOVER_WERROR=ON
cmake --build build -j "$jobs"
run_ctest build

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDRECOVER_BUILD_TESTS=ON -DFDRECOVER_WERROR=ON \
  -DFDRECOVER_SANITIZE=ON -DFDRECOVER_BUILD_WIN32=OFF
cmake --build build-sanitize -j "$jobs"
run_ctest build-sanitize

echo "== fuzzing"
if command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh
else
  echo "fuzzing skipped: clang++ is not installed"
fi
