#!/usr/bin/env bash
# The unit tests and a short soak of whole games under AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first report), then a smoke run
# of each libFuzzer target. Run after scripts/setup.sh test (.ci/run runs it
# after scripts/test.sh). The server's threads under ThreadSanitizer are
# scripts/check-threads.sh, a tree of their own.
#   SOAK_SECONDS  how long each soak process starts new matches (default 45)
#   FUZZ_SECONDS  how long each fuzz target runs (default 10)
#   JOBS          parallel build jobs and soak processes (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
processes=$((jobs < 8 ? jobs : 8))

# One tree, built with clang, holds the tests and the fuzz targets, so the
# game and the server are compiled under the sanitizers once.
CC=clang CXX=clang++ cmake -S . -B build-asan -DVORX_SANITIZE=ON -DVORX_FUZZ=ON -DVORX_WITH_SDL=OFF \
  -DVORX_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")

rm -rf build-asan/soak
scripts/soak.sh --build build-asan --processes "$processes" --runs 1000000 \
  --seconds "${SOAK_SECONDS:-45}" --out build-asan/soak

# Every target in fuzz/, each from its seed corpus where it has one.
fuzzers=()
for source in fuzz/fuzz_*.cpp; do
  fuzzers+=("$(basename "$source" .cpp)")
done
mkdir -p build-asan/findings
# One target a core at a time: each still runs its whole time.
fuzz_one() {
  local name=$1 work status=0
  work=$(mktemp -d)
  build-asan/"$name" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=1 \
    -artifact_prefix=build-asan/findings/"$name"- "$work" $([[ -d fuzz/corpus/${name#fuzz_} ]] && echo "fuzz/corpus/${name#fuzz_}") \
    >build-asan/"$name".log 2>&1 ||
    status=$?
  rm -rf "$work"
  echo "$status" >build-asan/"$name".status
}
for name in "${fuzzers[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  fuzz_one "$name" &
done
wait
failed=0
for name in "${fuzzers[@]}"; do
  echo "$name:"
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)|ERROR|broken|Test unit written' \
    build-asan/"$name".log || true
  if [[ $(cat build-asan/"$name".status 2>/dev/null) != 0 ]]; then
    echo "$name found a fault; the input is in build-asan/findings/" >&2
    failed=1
  fi
done
exit "$failed"
