#!/usr/bin/env bash
# Sets the machine up, builds everything, starts the simulated reader (kestsim)
# on a pseudo-terminal, maps COM3 to it and opens tmxmonitor. Use File > Connect
# Reader and "Scan": the reader shows up as "KESTRON QRC" on COM3.
#
# COM1..COM9 other than COM3 point at paths that do not exist, so the program
# never opens a real serial device of this machine.
#
# Without a display, tmxmonitor runs under a private Xvfb for a few seconds; a
# screenshot is saved to build/screenshots/run.png and the script ends.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
. scripts/xvfb.sh

work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
  set +e  # a failing step must not skip the ones after it
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# kestsim prints its device path as its first line once the terminal is ready.
# A tag holding a finished run, so "Read Monitor Data" has something to show.
build/sim/kestsim --model QRC --preset logged </dev/null >"$work/kestsim.out" &
sim_pid=$!
pty=""
for _ in $(seq 1 200); do
  pty=$(head -n1 "$work/kestsim.out" 2>/dev/null || true)
  [ -n "$pty" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$pty" ] || { echo "kestsim did not start" >&2; exit 1; }
echo "kestsim serves $pty (pid $sim_pid)"

for n in 1 2 3 4 5 6 7 8 9; do
  export "KESTLIB_COM$n=/nonexistent/tty$n"
done
export KESTLIB_COM3="$pty"
echo "COM3 -> $pty; COM1..COM9 otherwise -> /nonexistent/ttyN"

if [ -n "${DISPLAY:-}" ]; then
  build/app/tmxmonitor &
  app_pid=$!
  wait "$app_pid" || true
  app_pid=""
  exit 0
fi

start_private_xvfb
build/app/tmxmonitor 2>/dev/null &
app_pid=$!
sleep 4
kill -0 "$app_pid" 2>/dev/null || { echo "tmxmonitor ended early" >&2; exit 1; }
mkdir -p build/screenshots
import -window root -trim +repage build/screenshots/run.png
echo "no display: tmxmonitor ran under Xvfb ($DISPLAY); screenshot in build/screenshots/run.png"
