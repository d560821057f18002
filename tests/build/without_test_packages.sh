#!/usr/bin/env bash
# The game and its programs build with the tests off on a machine that has
# none of the tests' packages: CMake is told that GoogleTest and Google
# Benchmark cannot be found, so any look-up of them outside the tests' part
# of the build fails the configure. (OpenSSL is the server's, for its TLS:
# a player's package, not only the tests'.) The build is unoptimised,
# which is enough to show that everything compiles and links, at a fraction
# of the time.
#   tests/build/without_test_packages.sh SOURCE_DIR [CMAKE OPTION]...
set -euo pipefail
source=${1:?usage: without_test_packages.sh SOURCE_DIR [CMAKE OPTION]...}
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorx-no-tests-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! cmake -S "$source" -B "$scratch" -DVORX_TESTS=OFF -DVORX_WERROR=ON -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    "$@" >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "without_test_packages: the configure with -DVORX_TESTS=OFF failed (above)" >&2
  exit 1
fi
if ! cmake --build "$scratch" -j2 >"$scratch/build.log" 2>&1; then
  tail -n 40 "$scratch/build.log"
  echo "without_test_packages: the build with -DVORX_TESTS=OFF failed (above)" >&2
  exit 1
fi

# The programs it made are the ones of a build with the tests: they start
# and answer --version with the project's version.
version=$(sed -n 's/^project(vorx VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[[ -n $version ]] || { echo "without_test_packages: no version in $source/CMakeLists.txt" >&2; exit 1; }
programs=(vorx-script)
grep -q '^VORX_WITH_SDL:BOOL=ON' "$scratch/CMakeCache.txt" && programs+=(vorx)
for program in "${programs[@]}"; do
  said=$("$scratch/$program" --version)
  [[ $said == *"$version"* ]] || { echo "without_test_packages: $program --version said '$said', not $version" >&2; exit 1; }
done
echo "without_test_packages: ${programs[*]} built and ran without GoogleTest or Google Benchmark"
