#!/usr/bin/env bash
# Sets up, builds (the game and its page) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/build.sh -DVORX_TESTS=ON -DVORX_SERVER=ON
# The page the browser tests load (they start the server of build/).
scripts/web.sh --page
cd build
ctest --output-on-failure -j"$(nproc)"
