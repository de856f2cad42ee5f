#!/bin/sh
# The first session's window walk on OpenGL ES 3.0 (the phone's renderer path), then each of its screenshots
# against the desktop GL walk's: on one driver the two paths must draw the same picture.
# usage: gles_walk.sh GARAGEM22_BINARY OUT_DIR DESKTOP_WALK_DIR
set -eu
here=$(dirname "$(realpath "$0")")
sh "$here/window_walk.sh" "$1" "$2" --set r_gles=1
grep -q "renderer: OpenGL ES" "$2/walk.log" || { echo "the walk did not run on OpenGL ES: $(grep renderer "$2/walk.log")"; exit 1; }
total=0
for f in "$3"/*.png; do
  shot=$(basename "$f")
  # Pixels off by more than 3 % in a channel; a missing panel, text or car is tens of thousands of them.
  n=$(compare -metric AE -fuzz 3% "$f" "$2/$shot" null: 2>&1 || true)
  n=${n%% *}
  echo "$shot: $n pixels differ from the desktop path"
  awk -v n="$n" 'BEGIN { exit !(n + 0 == n && n < 1280 * 720 / 200) }' ||
    { echo "the ES frame $shot differs from the desktop one in $n pixels (more than 0.5 %)"; exit 1; }
  total=$((total + ${n%.*}))
done
echo "OpenGL ES walk: $total pixels differ from the desktop path over every screenshot"
