#!/usr/bin/env bash
# Sets the machine up, builds everything and runs all tests, then a short fuzz run.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
. scripts/xvfb.sh

build=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  extra=(-DKEST_SANITIZE=ON -DKEST_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
jobs=$(nproc)

fail_build() { echo "$1"; echo "0 passed, 1 failed"; exit 1; }
cmake -S . -B "$build" "${extra[@]}" >/dev/null || fail_build "configure failed"
cmake --build "$build" -j"$jobs" || fail_build "build failed"

start_private_xvfb || fail_build "no X server for the window tests"
log=$(mktemp)
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 2>&1 | tee "$log"
stop_private_xvfb

summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)
total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
if [ -z "$summary" ]; then total=1; failed=1; fi
rm -f "$log"
passed=$((total - failed))

# A short coverage-guided fuzz run of the receive path (clang's libFuzzer).
if [ "$build" = build ] && [ -x scripts/fuzz.sh ]; then
  if bash scripts/fuzz.sh 20; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
