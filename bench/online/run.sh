#!/bin/sh
# The online race's frame cost in the window on Mesa's software renderer and 2 cores, against the street
# race of the same build measured in the same run: two game processes race through one garagem22-server,
# the measured one pinned to cores 0-1 (its opponent and the server to the others).
# usage: bench/online/run.sh BUILD_DIR
set -eu
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
game="$build/src/app/garagem22"
server="$build/server/garagem22-server"
work=$(mktemp -d)
spid=""
cleanup() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
others=$(awk -v n="$(nproc)" 'BEGIN { if (n > 3) printf "2-%d", n - 1; else printf "0-%d", n - 1 }')

taskset -c "$others" "$server" --bind 127.0.0.1 --backend-port 0 --relay-port 0 --data-dir "$work/server" \
  >"$work/server.log" 2>&1 &
spid=$!
i=0
while [ "$(grep -c 'listening on' "$work/server.log" 2>/dev/null || true)" -lt 2 ]; do
  i=$((i + 1)); [ $i -gt 300 ] && { cat "$work/server.log"; exit 1; }; sleep 0.1
done
backend=$(sed -n 's/^backend listening on //p' "$work/server.log" | head -n 1)
relay=$(sed -n 's/^relay listening on //p' "$work/server.log" | head -n 1)

export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
sets="--set r_vsync=0 --set r_frameStats=1 --set backend_url=http://$backend --set mp_server=$relay"
mkdir -p "$work/a" "$work/b" "$work/s"
xvfb-run -a -s "-screen 0 1280x720x24" sh -c '
  cd "$1/a" && LP_NUM_THREADS=2 taskset -c 0,1 "$2" --script "$3/race_a.g22" --data-dir "$1/da" '"$sets"' \
    >log 2>&1 &
  i=0; while [ ! -s "$1/a/in-room.png" ] && [ $i -lt 600 ]; do i=$((i + 1)); sleep 0.1; done
  cd "$1/b" && LP_NUM_THREADS=2 taskset -c '"$others"' "$2" --script "$3/race_b.g22" --data-dir "$1/db" '"$sets"' \
    >log 2>&1 &
  wait
  cd "$1/s" && LP_NUM_THREADS=2 taskset -c 0,1 "$2" --script "$3/street_a.g22" --data-dir "$1/ds" \
    --set r_vsync=0 --set r_frameStats=1 --set backend_url= --set mp_server= >log 2>&1
' sh "$work" "$game" "$here"

median() { sed -n 's/.*(median \([0-9.]*\)).*/\1/p' "$1" | tail -n 1; }
online=$(median "$work/a/log")
street=$(median "$work/s/log")
[ -n "$online" ] && [ -n "$street" ] || { tail -n 5 "$work/a/log" "$work/s/log"; exit 1; }
echo "bench_online: 1280x720 on Mesa llvmpipe, 2 cores, one run"
printf "  CPU per online race frame (median)  %6.2f ms   goal <= 12 ms\n" "$online"
printf "  CPU per street race frame (median)  %6.2f ms\n" "$street"
awk -v o="$online" -v s="$street" 'BEGIN { printf "  online / street                      %6.2f\n", o / s }'
