#!/usr/bin/env bash
# A station at work: three simulated readers (kestsim on COM3, COM4 and COM5, paced like a
# real link), `tmxctl station read` working all three, and a new logged tag put on each
# reader every few seconds through its kestsim's control channel, as a lab hand would place
# the next tag. The station's screen shows what each reader does; Ctrl-C ends it: the reads
# under way finish, the station prints its summary, and the archive (in a temporary folder)
# lists the runs it stored, one per tag.
#   scripts/demo-station.sh [build-dir] [seconds]
# (build-dir defaults to build/, built if needed; with seconds the demo ends by itself after
# that long, as by Ctrl-C.)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-}
if [ ! -x "$build/sim/kestsim" ] || [ ! -x "$build/cli/tmxctl" ]; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j2 --target kestsim tmxctl >/dev/null
fi
build=$(cd "$build" && pwd)
sim=$build/sim/kestsim
tmxctl=$build/cli/tmxctl
ports=(3 4 5)
swap_step=1.5  # seconds from one reader's new tag to the next reader's: each tag lies 4.5 s

work=$(mktemp -d)
sims=()
helpers=()
cleanup() {
  for pid in "${helpers[@]}" "${sims[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${helpers[@]}" "${sims[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Never touch a real serial port: COM3-COM5 are the simulators, the others lead nowhere.
for n in 1 2 6 7 8 9; do export "KESTLIB_COM$n=/nonexistent/ttyS$n"; done
# The station stores every read; here in a folder of its own, not the user's archive.
export XDG_DATA_HOME=$work/data
unset TMX_ARCHIVE

# One kestsim per reader, each with a seed of its own so that the tags they draw differ.
# In a session of their own: Ctrl-C reaches the station, not the readers it is reading.
for n in "${ports[@]}"; do
  mkfifo "$work/control$n"
  setsid "$sim" --preset logged --speed 0 --seed "$n" --baud 230400 --command-ms 5 \
    --block-ms 1 <"$work/control$n" >"$work/answers$n" 2>/dev/null &
  sims+=($!)
  exec {fd}>"$work/control$n"
  eval "control$n=$fd"
done
for i in "${!ports[@]}"; do
  n=${ports[$i]}
  for _ in $(seq 100); do
    [ -s "$work/answers$n" ] && break
    sleep 0.05
  done
  device=$(head -n1 "$work/answers$n")
  [ -n "$device" ] || { echo "kestsim for COM$n did not start" >&2; exit 1; }
  export "KESTLIB_COM$n=$device"
  echo "# kestsim (pid ${sims[$i]}) serves $device as COM$n"
done

# Puts a new logged tag with a drawn UID on reader COM<n>.
place() {
  local fd_name=control$1
  echo "tag new random logged" >&"${!fd_name}"
}
# Every reader starts with a tag of its own (the preset's UID is the same on all three).
for n in "${ports[@]}"; do place "$n"; done

echo "# every ${swap_step} s the next reader gets a new logged tag"
echo "# tmxctl --port COM3 --port COM4 --port COM5 station read  (Ctrl-C ends it)"

# The station in the background of this script, so that the script can wait for its summary
# after a Ctrl-C (which reaches both). A SIGTERM to the script is passed on as a Ctrl-C.
"$tmxctl" --port COM3 --port COM4 --port COM5 station read --poll 300 &
station=$!
helpers+=($!)
trap 'kill -INT "$station" 2>/dev/null || true' INT TERM

# The lab hand: the readers' tags are replaced in turn.
(
  while :; do
    for n in "${ports[@]}"; do
      sleep "$swap_step"
      place "$n"
    done
  done
) 2>/dev/null &
helpers+=($!)
if [ -n "$seconds" ]; then
  (sleep "$seconds" && kill -INT "$station") 2>/dev/null &
  helpers+=($!)
fi

status=0
while kill -0 "$station" 2>/dev/null; do
  if wait "$station"; then status=0; else status=$?; fi
done
echo "# the station ended with status $status"
echo "# tags placed:"
for n in "${ports[@]}"; do
  sed -n 's/^ok tag \([0-9A-F]*\) .*/  COM'"$n"' \1/p' "$work/answers$n"
done
echo "# tmxctl archive list"
"$tmxctl" archive list
exit "$status"
