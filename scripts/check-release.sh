#!/usr/bin/env bash
# Checks what `cpack` made in build folder $1 (default build) as a user would
# meet it.  The Debian package: its dependencies are met on this machine
# (dpkg --dry-run), it installs into a scratch root with dpkg, the programs
# run from there (fdrecover --version says the package's version, fdtool
# --help), and it removes leaving nothing behind.  The Windows zip:
# fdrecover.exe, fdtool.exe and README.txt, nothing else; under Wine, when
# it is installed, fdtool.exe --version runs from it.  Needs root for dpkg.
set -euo pipefail
build=${1:-build}
fail() { echo "check-release: $*" >&2; exit 1; }

debs=("$build"/fdrecover_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single fdrecover_*.deb in $build (run cpack there)"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "== $deb (version $version, depends: $(dpkg-deb -f "$deb" Depends))"
dpkg --dry-run -i "$deb" >/dev/null || fail "$deb does not install on this machine"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/fdrecover-release-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: > "$root/var/lib/dpkg/status"
# the scratch root has no libc of its own registered: its dependencies were
# checked against this machine above
dpkg --root="$root" --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg cannot install $deb"
for f in usr/bin/fdrecover usr/bin/fdtool usr/share/man/man1/fdrecover.1 usr/share/man/man1/fdtool.1 \
         usr/share/doc/fdrecover/README.md; do
  [ -s "$root/$f" ] || fail "the package does not install /$f"
done
got=$("$root/usr/bin/fdrecover" --version) || fail "fdrecover --version failed"
[ "$got" = "fdrecover $version" ] || fail "fdrecover --version says '$got', want 'fdrecover $version'"
echo "$got"
help=$("$root/usr/bin/fdtool" --help) || fail "fdtool --help failed"
echo "${help%%$'\n'*}"
dpkg --root="$root" -r fdrecover >/dev/null 2>&1 || fail "dpkg cannot remove fdrecover"
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')
[ -z "$left" ] || fail "removing the package left: $left"
echo "installed, ran and removed cleanly"

zips=("$build"/fdrecover-*-win32.zip)
if [ ! -f "${zips[0]}" ]; then
  echo "== no Windows zip in $build (the Windows programs were not built)"
  exit 0
fi
zip=$(cd "$(dirname "${zips[0]}")" && pwd)/$(basename "${zips[0]}")
echo "== $zip"
listed=$(cmake -E tar tf "$zip" | sort | xargs)
[ "$listed" = "README.txt fdrecover.exe fdtool.exe" ] || fail "$zip holds '$listed'"
if command -v wine >/dev/null 2>&1; then
  mkdir "$scratch/zip" "$scratch/prefix"
  (cd "$scratch/zip" && cmake -E tar xf "$zip")
  got=$(WINEPREFIX=$scratch/prefix WINEDEBUG=-all wine "$scratch/zip/fdtool.exe" --version | tr -d '\r') ||
    fail "fdtool.exe --version failed under Wine"
  WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
  [ "$got" = "fdtool $version" ] || fail "fdtool.exe --version says '$got', want 'fdtool $version'"
  echo "$got (under Wine)"
fi
echo "holds $listed"
