#!/usr/bin/env bash
# Builds the game and starts it: in a window where there is a display, else the
# self-driving headless demo. Extra arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Warnings stay warnings here (PC_WERROR is off unless scripts/test.sh turned it on in build/).
cmake -S . -B build -G Ninja
cmake --build build --parallel --target patrol-city
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ $# -gt 0 ]; then
  exec ./build/src/app/patrol-city "$@"
else
  # No display: a minute of the self-driving demo, with a line about the drive every five seconds.
  exec ./build/src/app/patrol-city --headless --seconds 60
fi
