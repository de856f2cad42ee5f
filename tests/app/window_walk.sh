#!/bin/sh
# A first session in the real window under Xvfb: screenshots at each step, checked for a drawn (not black) frame.
# usage: window_walk.sh GARAGEM22_BINARY [OUT_DIR]
set -eu
bin=$1
out=${2:-$(mktemp -d)}
data=$(mktemp -d)
mkdir -p "$out"
script="$out/walk.g22"
cat > "$script" <<G22
run 1
screenshot "$out/01-garage.png"
press buttonShowCarsPanel
run 1
screenshot "$out/02-dealership.png"
press buttonReturnMainMenu
run 0.5
press buttonShowPinturaPanel
run 1
screenshot "$out/03-paint.png"
press backFromPintura
run 0.5
press ButtonExitGarage
run 3
screenshot "$out/04-street.png"
key w down
run 3
screenshot "$out/05-driving.png"
G22
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" "$bin" --script "$script" --data-dir "$data"
for shot in 01-garage 02-dealership 03-paint 04-street 05-driving; do
  f="$out/$shot.png"
  [ -s "$f" ] || { echo "missing $f"; exit 1; }
  size=$(convert "$f" -format "%wx%h" info:)
  [ "$size" = "1280x720" ] || { echo "$f is $size, not the window's 1280x720"; exit 1; }
  mean=$(convert "$f" -colorspace Gray -format "%[fx:mean]" info:)
  awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }' || { echo "$f is a black frame (mean $mean)"; exit 1; }
done
# Leaving the garage changes the picture: the street is not the garage room.
diff=$(compare -metric AE "$out/01-garage.png" "$out/04-street.png" null: 2>&1 || true)
awk -v d="$diff" 'BEGIN { exit !(d > 100000) }' || { echo "garage and street frames barely differ ($diff pixels)"; exit 1; }
echo "window walk: 5 screenshots in $out"
