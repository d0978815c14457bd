#!/usr/bin/env bash
# A long fuzz campaign, beside the test command's short one (scripts/fuzz.sh;
# CI does not run this).  Builds the fuzz targets as fuzz.sh does (clang,
# libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer, in build-fuzz/),
# runs the kept regression inputs, then runs the targets side by side, each
# from the seeds until it has executed its count of inputs, spread over JOBS
# processes (default 4) that share its corpus:
#   fuzz_rs_decode          RS_DECODE_RUNS       (default 10,000,000)
#   fuzz_recovery_small     RECOVERY_SMALL_RUNS  (default  1,000,000)
#   fuzz_ddrescue_mapfile   MAPFILE_RUNS         (default 10,000,000)
#   fuzz_recovery_run       for RECOVERY_RUN_SECONDS (default 600): whole
#                           images, a few dozen inputs a second
# No target runs longer than MAX_SECONDS (default 7200).  Findings go to
# build-fuzz/campaign/findings/, the figures to build-fuzz/campaign/summary.txt.
# Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build-fuzz
campaign=$out/campaign
jobs=${JOBS:-4}
max_seconds=${MAX_SECONDS:-7200}

CXX=clang++ cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFDRECOVER_FUZZ=ON -DFDRECOVER_BUILD_TESTS=OFF -DFDRECOVER_BUILD_WIN32=OFF >/dev/null
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

rm -rf "$campaign"
mkdir -p "$campaign/findings"
"$out/tests/fuzz/make_seeds" "$campaign/seeds"
summary=$campaign/summary.txt
: > "$summary"
status=0

# target, inputs to execute (0: run for the time given instead), seconds, max_len
campaign_run() {
  local target=$1 runs=$2 seconds=$3 max_len=$4
  local binary=$out/tests/fuzz/fuzz_$target
  local options=(-close_fd_mask=3 "-max_len=$max_len" -rss_limit_mb=4096 -print_final_stats=1
                 "-artifact_prefix=$campaign/findings/$target-")
  local regressions
  regressions=$(find "$root/tests/fuzz/regressions/$target" -type f ! -name '.*' 2>/dev/null | sort || true)
  if [ -n "$regressions" ]; then
    # shellcheck disable=SC2086
    if ! "$binary" "${options[@]}" $regressions >"$campaign/$target-regressions.log" 2>&1; then
      echo "fuzz-campaign: $target fails on a kept regression input; see $campaign/$target-regressions.log" >&2
      return 1
    fi
  fi
  local corpus=$campaign/corpus/$target logs=$campaign/logs/$target
  mkdir -p "$corpus" "$logs"
  cp "$campaign/seeds/$target"/* "$corpus/"
  local limit=(-max_total_time="$max_seconds")
  [ "$runs" -gt 0 ] && limit+=(-runs=$(( (runs + jobs - 1) / jobs )))
  [ "$runs" -eq 0 ] && limit=(-max_total_time="$seconds")
  local start=$SECONDS
  # -jobs writes one log per process into the working directory
  (cd "$logs" && "$binary" "${options[@]}" "${limit[@]}" -jobs="$jobs" -workers="$jobs" "$corpus" \
      >"$logs/main.log" 2>&1) || true
  local time=$(( SECONDS - start ))
  local failure=0
  local executions
  executions=$(cat "$logs"/fuzz-*.log 2>/dev/null | grep -a -o 'stat::number_of_executed_units: *[0-9]*' |
               grep -o '[0-9]*$' | awk '{ s += $1 } END { print s + 0 }')
  local findings
  findings=$(find "$campaign/findings" -name "$target-*" | wc -l)
  if [ "$findings" -gt 0 ] || grep -a -q -E "ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer)" "$logs"/fuzz-*.log; then
    echo "fuzz-campaign: $target found a failure:" >&2
    grep -a -h -m 20 -E "ERROR|SUMMARY|Test unit written|deadly signal" "$logs"/fuzz-*.log >&2 || true
    failure=1
  fi
  echo "$target: $executions executions in $time s on $jobs processes, $(ls "$corpus" | wc -l) corpus inputs, $findings findings" |
    tee -a "$summary"
  return $failure
}

campaign_run rs_decode "${RS_DECODE_RUNS:-10000000}" 0 300 &
campaign_run recovery_small "${RECOVERY_SMALL_RUNS:-1000000}" 0 8300 &
campaign_run ddrescue_mapfile "${MAPFILE_RUNS:-10000000}" 0 70000 &
campaign_run recovery_run 0 "${RECOVERY_RUN_SECONDS:-600}" 70000 &
for run in $(jobs -p); do
  wait "$run" || status=1
done
exit $status
