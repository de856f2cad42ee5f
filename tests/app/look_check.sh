#!/bin/sh
# The game's look against the pictures kept in tests/app/look: the gallery of all 22 cars, the garage, the street,
# the race start and the result, each taken in the real window under Xvfb at 1280x720 and compared at half size
# (640x360). The same Mesa draws the same frame to the byte; the tolerance only absorbs small rounding differences
# between builds of the software renderer, far below what any change to a car, the light or the city makes. The
# sun's shadows are asked for: the software renderer leaves them off by itself, a graphics chip draws them.
#
# usage: look_check.sh GARAGEM22_BINARY [OUT_DIR] [--update]
#   --update writes the new pictures over the kept ones, for when a change to the look is meant.
set -eu
bin=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
refs="$here/look"
out=${2:-$(mktemp -d)}
update=0
[ "${3:-}" = "--update" ] && update=1
mkdir -p "$out"
out=$(realpath "$out")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
rm -f "$out"/*.png

run() {
  (cd "$out" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
    "$bin" "$@" --data-dir "$data" --set r_vsync=0 --set r_shadows=1) >>"$out/look.log" 2>&1 || {
    tail -n 20 "$out/look.log"
    echo "look: the game failed taking its pictures (log: $out/look.log)"
    exit 1
  }
}
printf 'run 0.5\nscreenshot "00-cars.png"\n' >"$out/cars.g22"
run --gallery --script "$out/cars.g22"
rm -rf "$data" && mkdir -p "$data"
run --script "$here/first_session.g22"

# A pixel counts as changed when a channel moved by more than 8% of its range; a picture fails when more than
# 0.25% of its pixels changed (576 of 640x360). The same renderer changes none; lowering one car's roof by 5 cm
# changes about 740 in the street picture.
fuzz=8%
allowed=576
failed=""
for shot in 00-cars 01-garage 09-street 11-countdown 13-result; do
  [ -s "$out/$shot.png" ] || {
    echo "look: $shot.png was not taken"
    exit 1
  }
  convert "$out/$shot.png" -scale 50% -strip "$out/$shot-small.png"
  if [ "$update" = 1 ]; then
    cp "$out/$shot-small.png" "$refs/$shot.png"
    continue
  fi
  [ -s "$refs/$shot.png" ] || {
    echo "look: no kept picture $refs/$shot.png (run: $0 $1 OUT --update)"
    exit 1
  }
  changed=$(compare -metric AE -fuzz "$fuzz" "$refs/$shot.png" "$out/$shot-small.png" "$out/$shot-diff.png" 2>&1 || true)
  case "$changed" in
    '' | *[!0-9.e+]*)
      echo "look: cannot compare $shot ($changed)"
      exit 1
      ;;
  esac
  share=$(awk -v c="$changed" 'BEGIN { printf "%.2f", 100 * c / (640 * 360) }')
  echo "look: $shot: $changed of 230400 pixels changed ($share%; allowed $allowed)"
  if awk -v c="$changed" -v a="$allowed" 'BEGIN { exit !(c > a) }'; then
    failed="$failed $shot ($share% changed, diff in $out/$shot-diff.png)"
  fi
done
if [ "$update" = 1 ]; then
  echo "look: kept pictures updated in $refs"
  exit 0
fi
if [ -n "$failed" ]; then
  echo "look: pictures differ from the kept ones:$failed"
  echo "look: if the change is meant, run: sh $0 GARAGEM22_BINARY OUT --update"
  exit 1
fi
echo "look: all pictures match the kept ones"
