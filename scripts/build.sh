#!/usr/bin/env bash
# Configures and builds VORX in build/ (warnings are errors).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DVORX_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
