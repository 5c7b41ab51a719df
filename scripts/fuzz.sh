#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS seconds on a
# scratch copy of its seed corpus (fuzz/corpus/<target>/). Exits non-zero when a target crashes.
#   scripts/fuzz.sh [SECONDS]     (default 20)
set -u
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

cmake -S "$root/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || { echo "fuzz: configure failed"; exit 1; }
cmake --build "$build" -j2 >/dev/null || { echo "fuzz: build failed"; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for seeds in "$root"/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  work=$(mktemp -d)
  cp -r "$seeds". "$work/"
  log="$work/fuzz.log"
  "$build/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$work/" "$work" >"$log" 2>&1
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  crashes=$(ls "$work" | grep -cE '^(crash|leak|timeout|oom)-' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  echo "fuzz: $target: ${runs:-?} executions in ${seconds}s (${rate:-?}/s), $crashes crashes, exit $rc"
  if [ "$rc" -ne 0 ]; then
    status=1
    tail -n 40 "$log"
    echo "fuzz: artifacts kept in $work"
  else
    rm -rf "$work"
  fi
done
exit $status
