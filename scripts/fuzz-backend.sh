#!/usr/bin/env bash
# Builds one libFuzzer target per backend request handler (clang) and runs each for SECONDS (default 60).
# Usage: scripts/fuzz-backend.sh [SECONDS] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=${2:-build-fuzz}
mkdir -p "$out"
srcs=(server/backend/Backend.cpp server/backend/RankIndex.cpp server/backend/RateLimiter.cpp server/backend/SqliteStore.cpp
      server/backend/Validate.cpp server/common/RelayToken.cpp)
for path in login displayName statistics/update statistics/get leaderboard leaderboard/player relayToken; do
  name=backend_fuzz_${path//\//_}
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DG22_FUZZ_PATH="\"/v1/$path\"" \
    -Iserver/backend -Iserver/common fuzz/BackendRequestFuzz.cpp "${srcs[@]}" -lsqlite3 -lcrypto -o "$out/$name"
  mkdir -p "$out/corpus-$name"
  echo "== /v1/$path"
  "$out/$name" -max_total_time="$seconds" -max_len=4096 "$out/corpus-$name" 2>&1 | tail -2
done
