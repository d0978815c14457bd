#!/usr/bin/env bash
# A cross compiler that cannot build a program leaves the native build
# whole: the configure step succeeds and says that the Windows programs are
# not built and why.  Configures a scratch tree only; builds nothing.
set -euo pipefail
top=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/broken-mingw-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf '#!/bin/sh\necho "fatal error: windows.h: No such file or directory" >&2\nexit 1\n' > "$scratch/broken-g++"
chmod +x "$scratch/broken-g++"
if ! out=$(cmake -S "$top" -B "$scratch/build" -DFDRECOVER_MINGW_CXX="$scratch/broken-g++" \
    -DFDRECOVER_BUILD_TESTS=OFF 2>&1); then
  echo "configure failed with a broken cross compiler:"
  echo "$out"
  exit 1
fi
if ! grep -q "Windows programs: not built, mingw-w64 cannot build a program" <<< "$out"; then
  echo "configure did not say that the Windows programs are not built:"
  echo "$out"
  exit 1
fi
if [ ! -f "$scratch/build/Makefile" ]; then
  echo "no Makefile to look for the Windows build in (another generator?)"
  exit 1
fi
if grep -q "fdrecover_win32" "$scratch/build/Makefile"; then
  echo "the Windows build is still part of the native build"
  exit 1
fi
