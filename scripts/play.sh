#!/usr/bin/env bash
# Sets up, builds and starts the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh play
# Playing needs none of the tests' packages, so a new build tree leaves the
# tests out; one that scripts/test.sh made keeps them.
options=()
[[ -f build/CMakeCache.txt ]] || options=(-DVORX_TESTS=OFF)
scripts/build.sh "${options[@]}"
exec build/vorx "$@"
