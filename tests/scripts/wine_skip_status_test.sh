#!/usr/bin/env bash
# The Wine test binary, where Wine cannot be found: every case skips, the
# output counts them, and the binary ends with the status CTest takes for
# "skipped" (SKIP_RETURN_CODE), not with success.
set -uo pipefail
binary=$1
skipped_status=$2
out=$(env PATH=/nonexistent "$binary" 2>&1)
status=$?
if [ "$status" -ne "$skipped_status" ]; then
  echo "exit status $status, want $skipped_status"
  echo "$out" | tail -5
  exit 1
fi
if ! grep -qE '^([0-9]+) of \1 cases skipped$' <<< "$out"; then
  echo "no count of the skipped cases:"
  echo "$out" | tail -5
  exit 1
fi
