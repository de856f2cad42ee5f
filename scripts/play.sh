#!/usr/bin/env bash
# Builds the game (installing what it needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target garagem22
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/app/garagem22 "$@"
fi
# Without a display, run the headless game on the demo script and print what happened.
exec build/src/app/garagem22 --headless --script scripts/demo.g22 --data-dir "${G22_DATA_DIR:-$(mktemp -d)}" "$@"
