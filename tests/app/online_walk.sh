#!/bin/sh
# Two game processes race each other through one garagem22-server in the real window under Xvfb
# (online_a.g22 and online_b.g22): a screenshot at each step of each player, each checked to be a drawn
# frame of the window's size, and the things the players must see checked by colour with wide margins.
# usage: online_walk.sh GARAGEM22_BINARY GARAGEM22_SERVER_BINARY [OUT_DIR]
set -eu
bin=$(realpath "$1")
server=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
out=${3:-$(mktemp -d)}
mkdir -p "$out/a" "$out/b"
out=$(realpath "$out")
work=$(mktemp -d)
spid=""
cleanup() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
rm -f "$out"/a/*.png "$out"/b/*.png "$out"/a/rc "$out"/b/rc

fail() {
  echo "$1"
  exit 1
}

# The server on free loopback ports; its "listening" lines say which.
# (A log left by an earlier run must not be read for this one's, and a line is read only once it is whole.)
rm -f "$out/server.log" "$out/server.log.new"
"$server" --bind 127.0.0.1 --backend-port 0 --relay-port 0 --data-dir "$work/server" >"$out/server.log.new" 2>&1 &
spid=$!
lines() { [ -f "$out/server.log.new" ] && head -n "$(wc -l <"$out/server.log.new")" "$out/server.log.new"; }
i=0
while [ "$(lines | grep -c '^\(backend\|relay\) listening on ' || true)" -lt 2 ]; do
  i=$((i + 1))
  [ $i -gt 600 ] && { cat "$out/server.log.new"; fail "the server did not come up"; }
  sleep 0.1
done
lines >"$out/server.log"
backend=$(sed -n 's/^backend listening on \(.*\)$/\1/p' "$out/server.log" | head -n 1)
relay=$(sed -n 's/^relay listening on \(.*\)$/\1/p' "$out/server.log" | head -n 1)
[ -n "$backend" ] && [ -n "$relay" ] || fail "no ports in the server's output"

# Both players on one display; the second goes online once the first waits in its room.
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" sh -c '
  set -u
  run() { (cd "$1" && "$0" --script "$2" --data-dir "$3" --set r_vsync=0 --set host_realtime=1 \
      --set backend_url=http://'"$backend"' --set mp_server='"$relay"' >walk.log 2>&1; echo $? >rc); }
  run "'"$out/a"'" "'"$here/online_a.g22"'" "'"$work/a"'" &
  i=0
  while [ ! -s "'"$out/a"'/03-waiting.png" ] && [ ! -s "'"$out/a"'/rc" ]; do
    i=$((i + 1)); [ $i -gt 600 ] && break; sleep 0.1
  done
  run "'"$out/b"'" "'"$here/online_b.g22"'" "'"$work/b"'" &
  wait' "$bin"

for p in a b; do
  rc=$(cat "$out/$p/rc" 2>/dev/null || echo missing)
  if [ "$rc" != 0 ]; then
    tail -n 20 "$out/$p/walk.log"
    fail "player $p's script failed ($rc; log: $out/$p/walk.log)"
  fi
done

share() { convert "$1" -crop "$2" +repage -fx "$3" -format "%[fx:mean]" info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

for f in a/01-menu a/02-nickname a/03-waiting a/04-countdown a/05-result a/06-garage \
  b/01-menu b/02-nickname b/04-countdown b/05-result b/06-garage; do
  png="$out/$f.png"
  [ -s "$png" ] || fail "missing $png"
  size=$(convert "$png" -format "%wx%h" info:)
  [ "$size" = "1280x720" ] || fail "$png is $size, not the window's 1280x720"
  mean=$(convert "$png" -colorspace Gray -format "%[fx:mean]" info:)
  above "$mean" 0.05 || fail "$png is a black frame (mean $mean)"
done

yellow="r>0.8 && g>0.7 && b<0.35"
green="g>0.7 && r<0.35 && b<0.35"
red="r>0.7 && g<0.3 && b<0.3"
white="r>0.85 && g>0.85 && b>0.85"
# The menu's and the nickname panel's yellow titles, in the upper part of the panel.
for f in a/01-menu b/02-nickname; do
  s=$(share "$out/$f.png" 480x80+400+160 "$yellow")
  above "$s" 0.01 || fail "$f: no yellow title in the panel (share $s)"
done
# The waiting clock: large white digits in the middle of the connecting panel.
s=$(share "$out/a/03-waiting.png" 300x100+490+300 "$white")
above "$s" 0.012 || fail "a/03-waiting: no clock digits (share $s)"
# The countdown: a yellow digit in the middle, this player's name in green and the other's in red top left
# (none of the three colours is there in frames without them; drawn, each covers several times its threshold).
for p in a b; do
  s=$(share "$out/$p/04-countdown.png" 400x260+440+160 "$yellow")
  above "$s" 0.003 || fail "$p/04-countdown: no countdown digit (share $s)"
  g=$(share "$out/$p/04-countdown.png" 480x100+25+70 "$green")
  r=$(share "$out/$p/04-countdown.png" 480x100+25+70 "$red")
  above "$g" 0.001 || fail "$p/04-countdown: no green name label (share $g)"
  above "$r" 0.001 || fail "$p/04-countdown: no red name label (share $r)"
done
# The result: the winner's line in green, the loser's in red, across the middle.
s=$(share "$out/a/05-result.png" 1100x160+90+70 "$green")
above "$s" 0.02 || fail "a/05-result: the win is not shown in green (share $s)"
s=$(share "$out/b/05-result.png" 1100x160+90+70 "$red")
above "$s" 0.02 || fail "b/05-result: the loss is not shown in red (share $s)"
s=$(share "$out/a/05-result.png" 1100x160+90+70 "$red")
above 0.005 "$s" || fail "a/05-result: red in the winner's result line (share $s)"
s=$(share "$out/b/05-result.png" 1100x160+90+70 "$green")
above 0.005 "$s" || fail "b/05-result: green in the loser's result line (share $s)"
echo "online walk: both players raced; screenshots in $out"
