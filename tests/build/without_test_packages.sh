#!/usr/bin/env bash
# The game and its programs build with the tests off on a machine that has
# only a player's packages: CMake is told that GoogleTest, Google Benchmark,
# Boost.Context and hiredis (the last two the room server's) cannot be
# found, so any look-up of them outside the tests' or the server's part of
# the build fails the configure, and the server is left out with its one
# line. The build is unoptimised, which is enough to show that everything
# compiles and links, at a fraction of the time.
#   tests/build/without_test_packages.sh SOURCE_DIR [CMAKE OPTION]...
set -euo pipefail
source=${1:?usage: without_test_packages.sh SOURCE_DIR [CMAKE OPTION]...}
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorx-no-tests-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/no-pkg-config"
if ! PKG_CONFIG_LIBDIR=$scratch/no-pkg-config PKG_CONFIG_PATH= \
    cmake -S "$source" -B "$scratch" -DVORX_TESTS=OFF -DVORX_WERROR=ON -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_boost_context=ON \
    "$@" >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "without_test_packages: the configure with -DVORX_TESTS=OFF failed (above)" >&2
  exit 1
fi
# The server is left out, and the configure says why in one line.
if ! grep -q -- '-- vorx-server left out: Boost.Context (libboost-context1.81-dev), hiredis (libhiredis-dev) not found' "$scratch/configure.log"; then
  cat "$scratch/configure.log"
  echo "without_test_packages: the configure did not say that it leaves the server out (above)" >&2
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
[[ ! -e $scratch/vorx-server ]] || { echo "without_test_packages: vorx-server was built without its packages" >&2; exit 1; }
for program in "${programs[@]}"; do
  said=$("$scratch/$program" --version)
  [[ $said == *"$version"* ]] || { echo "without_test_packages: $program --version said '$said', not $version" >&2; exit 1; }
done
echo "without_test_packages: ${programs[*]} built and ran without the tests' and the server's packages"
