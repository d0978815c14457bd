#!/usr/bin/env bash
# The README names every package that the scripts install: each package of
# scripts/test-packages.txt and bench/packages.txt appears there in backticks.
set -euo pipefail
top=$1
status=0
for list in "$top/scripts/test-packages.txt" "$top/bench/packages.txt"; do
  while IFS='|' read -r group _ packages; do
    case "$group" in ''|'#'*) continue ;; esac
    for pkg in $packages; do
      if ! grep -qF "\`$pkg\`" "$top/README.md"; then
        echo "README.md does not name $pkg (group $(echo "$group" | tr -d ' ') of ${list#"$top"/})"
        status=1
      fi
    done
  done < "$list"
done
exit $status
