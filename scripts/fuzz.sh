#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), runs the kept regression inputs through them,
# then fuzzes each for FUZZ_SECONDS (default 60) from a seed corpus of real
# recordings.  Fails on any finding; findings are kept in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
out=$root/build-fuzz

CXX=clang++ cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFDRECOVER_FUZZ=ON -DFDRECOVER_WERROR=ON -DFDRECOVER_BUILD_TESTS=OFF -DFDRECOVER_BUILD_WIN32=OFF >/dev/null
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

rm -rf "$out/seeds" "$out/findings"
mkdir -p "$out/findings"
"$out/tests/fuzz/make_seeds" "$out/seeds"

# the recovery target works in a directory of its own: every path it is
# given must be absolute
summary=$out/fuzz-summary.txt
: > "$summary"
status=0
for target in rs_decode recovery_run recovery_small ddrescue_mapfile; do
  binary=$out/tests/fuzz/fuzz_$target
  options=(-close_fd_mask=3 -max_len=70000 -rss_limit_mb=4096 "-artifact_prefix=$out/findings/$target-")

  # a target may have no kept regression inputs yet (git keeps no empty folder)
  regressions=""
  if [ -d "$root/tests/fuzz/regressions/$target" ]; then
    regressions=$(find "$root/tests/fuzz/regressions/$target" -type f ! -name '.*' | sort)
  fi
  if [ -n "$regressions" ]; then
    # shellcheck disable=SC2086
    if ! "$binary" "${options[@]}" $regressions >"$out/$target-regressions.log" 2>&1; then
      echo "fuzz: $target fails on a kept regression input; see $out/$target-regressions.log" >&2
      status=1
      continue
    fi
  fi

  corpus=$out/corpus/$target
  mkdir -p "$corpus"
  cp "$out/seeds/$target"/* "$corpus/"
  if ! "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
      >"$out/$target.log" 2>&1; then
    echo "fuzz: $target found a failure:" >&2
    grep -a -m 20 -E "ERROR|SUMMARY|Test unit written|deadly signal" "$out/$target.log" >&2 || true
    status=1
  fi
  runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$out/$target.log" | grep -o '[0-9]*$' || echo '?')
  time=$(grep -a -o 'Done [0-9]* runs in [0-9]* second' "$out/$target.log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo '?')
  findings=$(find "$out/findings" -name "$target-*" | wc -l)
  echo "$target: $runs executions in ${time} s, $(ls "$corpus" | wc -l) corpus inputs, $findings findings" | tee -a "$summary"
done
exit $status
