#!/usr/bin/env bash
# Fuzzes the save file with libFuzzer (clang, address and undefined-behaviour sanitizers).
# Usage: scripts/fuzz_store.sh [SECONDS]   (default 300; the test suite runs it for 30)
# The corpus grows in build-fuzz/corpus; a crash leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
  fuzz/StoreFileFuzz.cpp src/engine/Log.cpp src/engine/PrefStore.cpp src/engine/Platform.cpp src/engine/Settings.cpp -lsqlite3 \
  -o "$out/store_fuzz"
cd "$out"
G22_FUZZ_SEEDS=corpus ./store_fuzz -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=./ corpus 2>&1 | tail -15
