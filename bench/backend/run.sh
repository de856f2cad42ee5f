#!/usr/bin/env bash
# The backend under wrk on 2 cores (server on one, wrk on the other): logins, top-30 reads and statistic
# writes per second with their p99, against cpp-httplib answering a constant on the same setup; then the
# store against raw SQLite (writes, and a rank among 1,000,000 players).
# Usage: bench/backend/run.sh [BUILD_DIR] [SECONDS]    (build first: cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-10}
server_cpu=${G22_SERVER_CPU:-0}
wrk_cpu=${G22_WRK_CPU:-1}
export G22_BENCH_DIR=$PWD/bench/backend
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
echo '{"Ranking":{"aggregation":"sum","min":0,"max":100,"writesPerMinute":1e12}}' >"$work/stats.json"

# Starts a server on CPU $server_cpu and sets $pid and $port from its "listening on" line.
start() {
  taskset -c "$server_cpu" "$@" >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    port=$(sed -n 's/.* listening on [^:]*:\([0-9]*\)$/\1/p' "$work/out" | head -1)
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "server did not start:"; cat "$work/out"; exit 1
}
stop() { kill -TERM "$pid"; wait "$pid" 2>/dev/null || true; pid=""; }

# Prints "REQUESTS_PER_SECOND P99_MS" for one wrk run.
load() {
  local script=$1 path=$2
  taskset -c "$wrk_cpu" wrk -t1 -c"${G22_WRK_CONNECTIONS:-8}" -d"${seconds}s" --latency -s "$G22_BENCH_DIR/$script" "http://127.0.0.1:$port$path" \
    >"$work/wrk" 2>"$work/wrk.err"; cat "$work/wrk.err" >&2
  local rps p99
  rps=$(awk '/Requests\/sec/ {print $2}' "$work/wrk")
  p99=$(awk '$1 == "99%" {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v*=1000}; print v}' "$work/wrk")
  local errors
  errors=$(awk '/Non-2xx/ {print $NF}' "$work/wrk")
  [ -n "$errors" ] && { echo "  ($script on port $port: $errors answers were not 200)" >&2; cp "$work/wrk" "/tmp/g22-wrk-$script.txt"; }
  echo "$rps $p99"
}

start "$build/bench/bench_backend_const"
read -r c_login c_login_p99 < <(load login.lua /v1/login)
seq 1 1000 | sed 's/.*/x/' >"$work/tickets"
export G22_TICKETS=$work/tickets
read -r c_board c_board_p99 < <(load board.lua /v1/leaderboard)
read -r c_write c_write_p99 < <(load write.lua /v1/statistics/update)
stop

start "$build/server/garagem22-server" --backend-port 0 --data-dir "$work/data" --rate-per-address 0 \
  --statistics "$work/stats.json"
"$build/bench/bench_backend_seed" "$port" 1000 "$work/tickets"
read -r b_login b_login_p99 < <(load login.lua /v1/login)
read -r b_board b_board_p99 < <(load board.lua /v1/leaderboard)
read -r b_write b_write_p99 < <(load write.lua /v1/statistics/update)
stop

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-18s %12s %9s %14s %9s %9s  %s\n' "" "backend/s" "p99 ms" "constant/s" "p99 ms" "ratio" "goal"
printf '%-18s %12.0f %9.2f %14.0f %9.2f %9s  %s\n' login "$b_login" "$b_login_p99" "$c_login" "$c_login_p99" \
  "$(ratio "$b_login" "$c_login")" ">= 5000/s, p99 <= 5 ms"
printf '%-18s %12.0f %9.2f %14.0f %9.2f %9s  %s\n' "top 30" "$b_board" "$b_board_p99" "$c_board" "$c_board_p99" \
  "$(ratio "$b_board" "$c_board")" ">= 15000/s, p99 <= 3 ms"
printf '%-18s %12.0f %9.2f %14.0f %9.2f %9s  %s\n' "statistic write" "$b_write" "$b_write_p99" "$c_write" \
  "$c_write_p99" "$(ratio "$b_write" "$c_write")" ">= 10000/s durable"
taskset -c "$server_cpu" "$build/bench/bench_backend_store" "${G22_BENCH_PLAYERS:-1000000}"
