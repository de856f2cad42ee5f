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
  flags=(-DCMAKE_BUILD_TYPE=Debug -DG22_SANITIZE=ON -DG22_BUILD_APP_GL=ON)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
export SDL_AUDIODRIVER=dummy
# The console scripts under tests/scripts are in it too, each run by the game binary (script_*).
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
# A short fuzzing run of the save file (scripts/fuzz_store.sh SECONDS runs it longer).
if [ "${1:-}" != "--sanitize" ] && command -v clang++ >/dev/null; then
  scripts/fuzz_store.sh 30
fi
