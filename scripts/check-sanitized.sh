#!/usr/bin/env bash
# The unit tests and a short soak of whole games under AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first report), then a smoke run
# of each libFuzzer target. Run after scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build-asan -DVORX_SANITIZE=ON -DVORX_WITH_SDL=OFF -DVORX_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")

mkdir -p build-asan/soak
timeout 600 build-asan/vorx-soak --matches "${SOAK_MATCHES:-200}" --out build-asan/soak

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVORX_FUZZ=ON -DVORX_SANITIZE=ON -DVORX_WITH_SDL=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
for target in build-fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  "$target" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -n 3
  rm -rf "$work"
done
