#!/usr/bin/env bash
# The drive benchmark (bench/drive/drive_bench.py): fdrecover alone against
# GNU ddrescue then fdrecover --mapfile on simulated failing drives.  Installs
# the packages of bench/packages.txt's drive group that are missing (as root,
# with apt-get), builds the programs (Release) into build-drive/ and runs it;
# arguments go to drive_bench.py (--seeds N, --patterns a,b, --baseline
# OLD_FDRECOVER).  Needs root: the drives are FUSE mounts.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
source scripts/packages.sh
ensure_packages bench/packages.txt drive
if [ ${#missing_groups[@]} -gt 0 ]; then
  printf 'drive benchmark: cannot run without %s\n' "${missing_groups[@]}" >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ] || [ ! -w /dev/fuse ]; then
  echo 'drive benchmark: needs root and /dev/fuse (the drives are FUSE mounts)' >&2
  exit 1
fi
cmake -S . -B build-drive -DCMAKE_BUILD_TYPE=Release -DFDRECOVER_BUILD_TESTS=OFF -DFDRECOVER_BUILD_WIN32=OFF >/dev/null
cmake --build build-drive -j "$(nproc 2>/dev/null || echo 2)" --target fdrecover fdtool >/dev/null
exec python3 bench/drive/drive_bench.py build-drive "$@"
