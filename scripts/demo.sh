#!/usr/bin/env bash
# The main job on a bundled default: record examples/sample.txt onto a
# diskette image, damage it (11 destroyed rows and 3 random symbol errors in
# every block), inspect the damaged image, recover the file in a fresh
# directory and compare it with the original.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc 2>/dev/null || echo 2)

# shellcheck source=scripts/packages.sh
source scripts/packages.sh
ensure_packages scripts/test-packages.txt build
if [ ${#missing_groups[@]} -gt 0 ]; then
  printf 'demo: cannot build without %s\n' "${missing_groups[@]}" >&2
  exit 1
fi

# a build tree that exists keeps its settings (the test suite's included)
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build > /dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDRECOVER_BUILD_TESTS=OFF > /dev/null
fi
cmake --build build -j "$jobs" --target fdrecover fdtool > /dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/fdrecover-demo-XXXXXX")
echo "== Working in $work"
echo
echo "== fdtool record examples/sample.txt"
build/fdtool record examples/sample.txt -o "$work/sample.img"
echo
echo "== fdtool damage: 11 rows destroyed, 3 random symbol errors in every block"
# rows spread evenly over the diskette, so that no block loses more than
# 8 symbols to them; with 3 random errors each block stays within 11
build/fdtool damage "$work/sample.img" -o "$work/damaged.img" \
  --rows 0,33,65,98,131,164,196,229,262,295,327 --errors-per-block 3 --seed 2026
echo
echo "== fdtool inspect damaged.img"
status=0
build/fdtool inspect "$work/damaged.img" --svg "$work/damaged.svg" || status=$?
echo "(exit status $status; the report is also drawn in $work/damaged.svg)"
echo
echo "== fdrecover damaged.img, in an empty directory"
mkdir "$work/recovered"
(cd "$work/recovered" && "$top/build/fdrecover" "$work/damaged.img")
echo
echo
if cmp -s examples/sample.txt "$work/recovered/sample.txt"; then
  echo "The file came back bit for bit: $work/recovered/sample.txt equals examples/sample.txt."
else
  echo "The file did NOT come back intact." >&2
  exit 1
fi
