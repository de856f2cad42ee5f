#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks, listening only on a Unix socket in its directory.
#   scripts/pg-test-cluster.sh start DIR [PORT]   prints the connection URL (postgresql://...) on success
#   scripts/pg-test-cluster.sh stop DIR
# Runs the server as the `postgres` user when started as root (PostgreSQL refuses to run as root); then the
# directories above DIR must be open to that user.
set -euo pipefail
cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "postgresql is not installed" >&2; exit 3; }
as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(runuser -u postgres --); fi
case "$cmd" in
  start)
    port=${3:-$((20000 + RANDOM % 20000))}
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -A trust -U g22 >"$dir/initdb.log" 2>&1 ||
      { echo "initdb failed (see $dir/initdb.log)" >&2; exit 3; }
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -o "-k $dir -p $port -c listen_addresses='' -c fsync=on" \
      -l "$dir/log" -w -t 60 start >/dev/null ||
      { echo "the cluster did not start (see $dir/log)" >&2; exit 3; }
    echo "postgresql://g22@/postgres?host=$dir&port=$port"
    ;;
  stop)
    dir=$(cd "$dir" && pwd)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2 ;;
esac
