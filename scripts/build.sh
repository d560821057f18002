#!/usr/bin/env bash
# Configures and builds VORX in build/ (warnings are errors). Options for
# CMake may follow, e.g. scripts/build.sh -DVORX_TESTS=OFF.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DVORX_WERROR=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
