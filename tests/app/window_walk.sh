#!/bin/sh
# A new player's first session in the real window under Xvfb (first_session.g22): a screenshot at each step,
# each checked to be a drawn frame of the window's size, and a few pixels checked for what the player must see.
# usage: window_walk.sh GARAGEM22_BINARY [OUT_DIR [GAME_ARGUMENT...]]   (e.g. --set r_gles=1)
set -eu
bin=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
out=${2:-$(mktemp -d)}
[ $# -ge 2 ] && shift 2 || shift $#
mkdir -p "$out"
out=$(realpath "$out")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
rm -f "$out"/*.png

# The screenshots land in the working directory, where the script names them.
(cd "$out" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
  "$bin" --script "$here/first_session.g22" --data-dir "$data" --set r_vsync=0 --set backend_url= --set mp_server= "$@") >"$out/walk.log" 2>&1 || {
  tail -n 20 "$out/walk.log"
  echo "the first session's script failed (log: $out/walk.log)"
  exit 1
}

fail() {
  echo "$1"
  exit 1
}
# The share of a region's pixels (WxH+X+Y) for which an ImageMagick fx expression holds.
share() { convert "$out/$1" -crop "$2" +repage -fx "$3" -format "%[fx:mean]" info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
# One pixel's channels as "R G B" in 0..255.
pixel() { convert "$out/$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }

shots="01-garage 02-dealership 03-confirm 04-bought 05-mechanic 06-engine 07-paint 08-painted 09-street
10-offer 11-countdown 12-race 13-result 14-gate"
for shot in $shots; do
  f="$out/$shot.png"
  [ -s "$f" ] || fail "missing $f"
  size=$(convert "$f" -format "%wx%h" info:)
  [ "$size" = "1280x720" ] || fail "$f is $size, not the window's 1280x720"
  mean=$(convert "$f" -colorspace Gray -format "%[fx:mean]" info:)
  above "$mean" 0.05 || fail "$f is a black frame (mean $mean)"
done

# Leaving the garage changes the picture: the street is not the garage room.
diff=$(compare -metric AE "$out/01-garage.png" "$out/09-street.png" null: 2>&1 || true)
above "$diff" 100000 || fail "garage and street frames barely differ ($diff pixels)"

# The car on the platform: not painted blue before the drag, a good part of it blue after.
blue="b>0.45 && b>r*1.6 && b>g*1.6"
before=$(share 07-paint.png 300x180+470+270 "$blue")
after=$(share 08-painted.png 300x180+470+270 "$blue")
below "$before" 0.01 || fail "the car is blue before it was painted ($before)"
above "$after" 0.1 || fail "the painted car is not blue on screen (share $after)"
# The picker's own swatch shows the colour too.
set -- $(pixel 08-painted.png 960 528)
[ "$3" -gt 200 ] && [ "$1" -lt 60 ] && [ "$2" -lt 60 ] || fail "the picker's swatch is $*, not blue"
# On the street the blue car is in front of the camera.
street=$(share 09-street.png 640x360+320+240 "$blue")
above "$street" 0.02 || fail "no blue car on the street (share $street)"

# The picker is drawn from its textures: the hue strip's magenta and the square's pure hue corner.
set -- $(pixel 07-paint.png 1111 250)
[ "$1" -gt 200 ] && [ "$2" -lt 60 ] && [ "$3" -gt 150 ] || fail "no hue strip where it belongs ($*)"
set -- $(pixel 07-paint.png 1050 210)
[ "$1" -gt 200 ] && [ "$2" -lt 60 ] && [ "$3" -lt 60 ] || fail "no saturation-value square where it belongs ($*)"

# The panels: the dealership's car card, the purchase question over it, the race offer over the street.
set -- $(pixel 02-dealership.png 640 540)
[ "$3" -gt $(($1 + 20)) ] || fail "no car card in the dealership ($*)"
card=$(pixel 02-dealership.png 640 300)
confirm=$(pixel 03-confirm.png 640 250)
[ "$card" != "$confirm" ] || fail "the purchase question did not open"
set -- $confirm
[ "$1" -lt 40 ] && [ "$2" -lt 40 ] && [ "$3" -lt 50 ] || fail "the purchase question's panel is not drawn ($*)"
set -- $(pixel 10-offer.png 640 250)
[ "$1" -lt 40 ] && [ "$2" -lt 40 ] && [ "$3" -lt 50 ] || fail "the race offer's panel is not drawn ($*)"

# The result in big green letters above the car, which the race before it did not show.
race=$(share 12-race.png 600x110+300+70 "g>0.8 && r<0.3 && b<0.3")
won=$(share 13-result.png 600x110+300+70 "g>0.8 && r<0.3 && b<0.3")
below "$race" 0.01 || fail "green letters before the race ended ($race)"
above "$won" 0.05 || fail "no green result text on screen ($won)"

# The money on the garage's main panel, below the banner strip: yellow digits.
money=$(share 01-garage.png 300x55+490+64 "r>0.8 && g>0.7 && b<0.3")
above "$money" 0.005 || fail "no money on the garage's main panel ($money)"
# Driving: the speed in white over its plate above the pedals, and the map's grey roads at the left.
white="r>0.85 && g>0.85 && b>0.85"
speed=$(share 09-street.png 220x50+1032+426 "$white")
above "$speed" 0.02 || fail "no speed on the street ($speed)"
roads=$(share 09-street.png 190x145+16+409 "r>0.45 && r<0.7 && g>0.45 && g<0.7 && b>0.45 && b<0.72")
above "$roads" 0.04 || fail "no city map on the street ($roads)"
# In the race the lap time under the lap counter; at the result the time of every lap.
lap=$(share 12-race.png 230x45+912+106 "$white")
above "$lap" 0.008 || fail "no lap time in the race ($lap)"
nolap=$(share 09-street.png 230x45+912+106 "$white")
below "$nolap" 0.002 || fail "a lap time outside a race ($nolap)"
laps=$(share 13-result.png 300x160+950+232 "$white")
above "$laps" 0.005 || fail "no lap times at the result ($laps)"
nolaps=$(share 12-race.png 300x160+950+232 "$white")
below "$nolaps" 0.002 || fail "lap times before the result ($nolaps)"
# The start gate's red banner over the road, 70 m ahead.
gate=$(share 14-gate.png 240x80+520+150 "r>0.6 && g<0.25 && b<0.25")
above "$gate" 0.008 || fail "no start gate down the road ($gate)"

echo "window walk: $(echo $shots | wc -w) screenshots checked in $out"
