#!/usr/bin/env bash
# Builds tmxmonitor and saves a picture of each notebook page, the console and
# every dialog (connect: ready, found, not found; about; history) as PNG files.
#   scripts/screenshots.sh [folder]      default: build/screenshots
# Runs on the display in DISPLAY, or on a private Xvfb when there is none. The
# simulated reader is started inside the picture program on its own pty (COM3);
# COM1..COM9 otherwise point at paths that do not exist.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
folder=${1:-build/screenshots}
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target app_screenshots
. scripts/xvfb.sh
start_private_xvfb
trap "stop_private_xvfb || true" EXIT
build/tests/app/app_screenshots "$folder" 2> >(grep -v -e Gtk-CRITICAL -e '^$' -e ScreenToClient >&2)
echo "pictures in $folder"
