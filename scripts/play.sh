#!/usr/bin/env bash
# Sets up, builds and starts the game in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh play
# Playing needs neither the tests nor the room server, so a new build tree
# is a small optimised one without them; one that scripts/test.sh made
# keeps what it has.
options=()
[[ -f build/CMakeCache.txt ]] || options=(-DCMAKE_BUILD_TYPE=Release -DVORX_TESTS=OFF -DVORX_SERVER=OFF)
scripts/build.sh "${options[@]}"
exec build/vorx "$@"
