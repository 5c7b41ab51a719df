#!/usr/bin/env bash
# Sets the machine up, builds, and runs the main job against the built-in simulated reader.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
echo "nothing to run yet"
