#!/bin/sh
# Plays the game in a real window of the X display it runs on (Xvfb in tests):
# starts the driving screen recording its drive, types every documented key of
# the desktop with xdotool, and lets the game stop by itself.
#   real_window_keys.sh GAME RECORDING DATA_FOLDER
GAME=$1
OUT=$2
DATA=$3
rm -rf "$DATA" && mkdir -p "$DATA" || exit 3
"$GAME" --scene GamePlay --width 800 --height 600 --seconds 12 --data-dir "$DATA" --record "$OUT" \
  > "$DATA/game.out" 2> "$DATA/game.err" &
PID=$!
WID=
for i in $(seq 1 150); do
  WID=$(xdotool search --pid $PID --onlyvisible 2>/dev/null | head -1)
  [ -n "$WID" ] && break
  sleep 0.1
done
if [ -z "$WID" ]; then
  echo "the game opened no window"
  kill $PID
  exit 3
fi
sleep 1.5
xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID"
# Held keys: the pedals, the steering and the handbrake.
for k in w s a d space Up Down Left Right; do
  xdotool keydown --window "$WID" $k
  sleep 0.3
  xdotool keyup --window "$WID" $k
  sleep 0.1
done
# Pressed keys: camera, reset, siren, pause, and the back key (which resumes).
for k in c r h p Escape; do
  xdotool key --window "$WID" $k
  sleep 0.4
done
wait $PID
