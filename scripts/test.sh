#!/usr/bin/env bash
# Builds everything (installing what it needs) and runs the whole test suite.
# Usage: scripts/test.sh [--sanitize]   (address + undefined-behaviour sanitizers, in build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DG22_SANITIZE=ON -DG22_BUILD_APP_GL=OFF)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
export SDL_AUDIODRIVER=dummy
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
# The console scripts under tests/scripts run against the real game binary.
if [ -x "$dir/src/app/garagem22" ]; then
  pass=0; fail=0
  for s in tests/scripts/*.g22; do
    [ -e "$s" ] || continue
    d=$(mktemp -d)
    if "$dir/src/app/garagem22" --headless --script "$s" --data-dir "$d" >"$d/out.txt" 2>&1; then
      pass=$((pass + 1))
    else
      fail=$((fail + 1)); echo "script failed: $s"; tail -5 "$d/out.txt"
    fi
    rm -rf "$d"
  done
  echo "scripts: $pass passed, $fail failed"
  [ "$fail" -eq 0 ]
fi
# A short fuzzing run of the save file (scripts/fuzz_store.sh SECONDS runs it longer).
if [ "${1:-}" != "--sanitize" ] && command -v clang++ >/dev/null; then
  scripts/fuzz_store.sh 30
fi
