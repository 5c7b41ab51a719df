#!/usr/bin/env bash
# A short session with the simulated reader: start kestsim, map COM3 to it,
# connect with the program's reader object, calibrate, configure and start the
# tag, let three simulated hours pass, stop, and read back what the tag logged.
# The session prints the program's console lines and status-line texts.
#   scripts/demo-sim.sh [build-dir]      (default: build/, built if needed)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ ! -x "$build/sim/kestsim" ] || [ ! -x "$build/sim/kestsim_session" ]; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j2 --target kestsim kestsim_session >/dev/null
fi
sim=$build/sim/kestsim
session=$build/sim/kestsim_session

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

# A fresh tag's sensors read 4095 and 0 until calibrated.
"$session" COM3 inventory calibrate start 0 10
control "advance 3h"
control "status"
"$session" COM3 stop readback
echo "# (a run stopped between words ends with a partly filled word: its unused bytes read as raw 0, -40 C)"
echo quit >&3
wait "$pid" && pid=
