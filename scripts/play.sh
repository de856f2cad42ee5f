#!/usr/bin/env bash
# Builds the game (installing what it needs) and starts it. When no backend answers at the game's address
# (G22_BACKEND_URL, default http://127.0.0.1:7722) and that address is this machine, a local garagem22-server
# is started for the session and stopped when the game exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target garagem22 garagem22-server

url=${G22_BACKEND_URL:-http://127.0.0.1:7722}
hostport=${url#*://}
hostport=${hostport%%/*}
host=${hostport%:*}
port=${hostport##*:}
[ "$port" = "$hostport" ] && port=80
answers() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT
if ! answers && { [ "$host" = 127.0.0.1 ] || [ "$host" = localhost ]; }; then
  log=${XDG_STATE_HOME:-$HOME/.local/state}/garagem22-server.log
  mkdir -p "$(dirname "$log")"
  build/server/garagem22-server --bind 127.0.0.1 --backend-port "$port" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do answers && break; sleep 0.05; done
  echo "started a local garagem22-server on $host:$port (log: $log)"
fi

args=()
[ -n "${G22_BACKEND_URL:-}" ] && args=(--set "backend_url=$url")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/src/app/garagem22 "${args[@]}" "$@"
else
  # Without a display, run the headless game on the demo script and print what happened.
  build/src/app/garagem22 --headless --script scripts/demo.g22 --data-dir "${G22_DATA_DIR:-$(mktemp -d)}" \
    "${args[@]}" "$@"
fi
