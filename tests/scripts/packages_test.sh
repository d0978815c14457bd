#!/usr/bin/env bash
# scripts/packages.sh without the rights to install: the groups whose
# packages are missing are named with what is missing and why, the complete
# ones are not, and only the groups asked for are looked at.  Runs as nobody
# when run as root, so that nothing is ever installed.
set -euo pipefail
packages_sh=$1
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "skipped: not a Debian machine (no dpkg-query)"
  exit 77
fi
# nobody reads the script from a copy: the clone may lie where others cannot enter
dir=$(mktemp -d "${TMPDIR:-/tmp}/packages-test-XXXXXX")
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$packages_sh" "$dir/packages.sh"
packages_sh=$dir/packages.sh
list=$dir/list
cat > "$list" <<'LIST'
# a comment, then groups
present | what bash runs | bash
absent  | what nothing runs | bash no-such-package-fdrecover-test also-no-such-package
LIST

check='source "$1"; ensure_packages "$2" "${@:3}"; printf "%s\n" "${missing_groups[@]}"'
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$dir" && su nobody -s /bin/bash -c "$check" -- check "$packages_sh" "$list" "$@")
  else
    bash -c "$check" check "$packages_sh" "$list" "$@"
  fi
}

if [ "$(id -u)" -eq 0 ] && ! (cd / && su nobody -s /bin/bash -c 'test -r "$1"' -- check "$list"); then
  echo "skipped: nobody cannot read $list (TMPDIR lies where other users cannot enter)"
  exit 77
fi

expected="absent: what nothing runs (missing no-such-package-fdrecover-test also-no-such-package; not root, so not installed)"
status=0
got=$(as_user)
[ "$got" = "$expected" ] || { echo "all groups: got '$got', want '$expected'"; status=1; }
got=$(as_user present)
[ -z "$got" ] || { echo "group present: got '$got', want nothing"; status=1; }
got=$(as_user absent)
[ "$got" = "$expected" ] || { echo "group absent: got '$got', want '$expected'"; status=1; }
exit $status
