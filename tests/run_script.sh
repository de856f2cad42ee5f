#!/bin/sh
# Runs one console script against the game binary on a fresh data directory, as a player's first start.
# Usage: run_script.sh GARAGEM22 SCRIPT
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# No server is reached: these scripts are not about online play.
"$1" --headless --script "$2" --data-dir "$dir" --set backend_url= --set mp_server=
