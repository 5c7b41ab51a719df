#!/usr/bin/env bash
# A short session with the simulated reader: start kestsim, map COM3 to it, and
# with tmxctl inventory the tag, calibrate its touch sensors, configure and
# start it, let three simulated hours pass, stop it, and read back what it
# logged. Each step prints tmxctl's status lines with the reader traffic
# (--trace), then its result; the read-back ends with the samples and touch
# events as CSV.
#   scripts/demo-sim.sh [build-dir]      (default: build/, built if needed)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ ! -x "$build/sim/kestsim" ] || [ ! -x "$build/cli/tmxctl" ]; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j2 --target kestsim tmxctl >/dev/null
fi
build=$(cd "$build" && pwd)
sim=$build/sim/kestsim
tmxctl=$build/cli/tmxctl

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Control commands go in through a fifo, answers come out in a file.
mkfifo "$work/control"
"$sim" --speed 0 <"$work/control" >"$work/answers" &
pid=$!
exec 3>"$work/control"
for _ in $(seq 100); do
  [ -s "$work/answers" ] && break
  sleep 0.05
done
device=$(head -n1 "$work/answers")
[ -n "$device" ] || { echo "kestsim did not start" >&2; exit 1; }
answered=1
control() {
  echo "$1" >&3
  answered=$((answered + 1))
  for _ in $(seq 100); do
    [ "$(wc -l <"$work/answers")" -ge "$answered" ] && break
    sleep 0.05
  done
  echo "# kestsim << $1"
  echo "# kestsim >> $(sed -n "${answered}p" "$work/answers")"
}

# Never touch a real serial port: COM3 is the simulator, the others lead nowhere.
for n in 1 2 4 5 6 7 8 9; do export "KESTLIB_COM$n=/nonexistent/ttyS$n"; done
export KESTLIB_COM3=$device
echo "# kestsim serves $device as COM3 (clock frozen, moved by the control channel)"

# One tmxctl run per step; stderr (status and traffic lines) joins stdout so that
# the lines come in the order they happen.
step() {
  echo "# tmxctl $*"
  "$tmxctl" --port COM3 --trace "$@" 2>&1
}

# A fresh tag's sensors read 4095 and 0 until calibrated.
step inventory
step calibrate
step start --startup 0 --interval 10 --mode continuous --temperature on --touch on
control "advance 3h"
control "status"
step status
step stop
(cd "$work" && step read --csv samples.csv --touch-csv touches.csv)
echo "# samples.csv"
cat "$work/samples.csv"
echo "# touches.csv"
cat "$work/touches.csv"
echo "# (a run stopped between words ends with a partly filled word: its unused bytes read as raw 0, -40 C, written \"maybe\", and stay out of the graph)"
echo quit >&3
wait "$pid" && pid=
