#!/usr/bin/env bash
# Renders the gallery: a fixed set of views of the seeded city into docs/gallery/.
#   scripts/gallery.sh [build dir] [output dir]
# Needs a display, or xvfb-run where there is none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/gallery}"
game="$build/src/app/patrol-city"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
scenario="$(mktemp --suffix=.json)"
trap 'rm -f "$scenario"' EXIT

# shot NAME X Z HEADING [camera presses]: the car stood there, the camera settled.
steps='{"do": "start", "scene": "GamePlay", "seed": 7}, {"do": "advance", "frames": 30}'
camera=0
shot() {
  local name=$1 x=$2 z=$3 heading=$4 want=${5:-0}
  while [ "$camera" -ne "$want" ]; do
    steps+=', {"do": "call", "call": "GameManager.ChangeCamera()"}'
    camera=$(((camera + 1) % 4))
  done
  steps+=", {\"do\": \"teleport\", \"position\": [$x, 1, $z], \"heading\": $heading}"
  steps+=', {"do": "advance", "frames": 25}'
  steps+=", {\"do\": \"screenshot\", \"file\": \"$out/$name.png\"}"
}
shot junction -22 -5.25 90
shot boulevard -60 -5.25 90
shot tunnel 0 318 0
shot harbour 432 -40 0
shot ramp -158.4 -322.4 -11.4
shot hood 40 -5.25 90 1
shot topdown 40 -5.25 90 2
echo "{\"steps\": [$steps]}" > "$scenario"

# The debug view draws its lines in the frame it is on: caught by the command line.
debug="$(mktemp --suffix=.json)"
trap 'rm -f "$scenario" "$debug"' EXIT
echo '{"steps": [{"do": "start", "scene": "GamePlay", "seed": 7}, {"do": "advance", "frames": 30},
  {"do": "teleport", "position": [18, 1, -5.25], "heading": 90}, {"do": "advance", "frames": 20},
  {"do": "press", "key": "F3"}, {"do": "advance", "frames": 60}]}' > "$debug"

draw() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x720x24" "$game" "$@" --width 1280 --height 720 >/dev/null
  else
    "$game" "$@" --width 1280 --height 720 >/dev/null
  fi
}
draw --scenario "$scenario"
draw --scenario "$debug" --screenshot "$out/debug.png" --screenshot-frame 100
echo "gallery written to $out"
