#!/usr/bin/env bash
# A short session with the simulated reader: start kestsim, map COM3 to it,
# calibrate, configure and start the tag through KestLib, let three simulated
# hours pass, stop, and read back what the tag logged.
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

echo "# connect: identify the reader and configure it"
"$session" COM3 send 1001 1011020002 1c31010000 1c31020000 1c31030001 4C16n
echo "# calibrate the touch sensors (a fresh tag reads 4095 and 0)"
"$session" COM3 calibrate
echo "# start: registers as the bench program writes them, start date, start command (every 10 minutes)"
"$session" COM3 start 0 10
control "advance 3h"
control "status"
echo "# stop"
"$session" COM3 send 6C1E00A03E08
echo "# read back"
"$session" COM3 readback
echo "# (a run stopped between words ends with a partly filled word: its unused bytes read as raw 0, -40 C)"
echo quit >&3
wait "$pid" && pid=
