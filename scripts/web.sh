#!/usr/bin/env bash
# Builds VORX for the browser into build-web/ (index.html, vorx.js and
# vorx.wasm) and the room server into build-server/, and serves the page
# and its online rooms on http://127.0.0.1:8080/ (LISTEN=ADDR:PORT another
# address; the rooms are kept in the server's data folder).
#   scripts/web.sh            install what is missing, build, serve
#   scripts/web.sh --build    install what is missing, build only
#   scripts/web.sh --page     the page alone (the tests build their own server)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
page_only=0
case ${1:-} in
  --build) build_only=1 ;;
  --page) build_only=1 page_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build | --page]" >&2; exit 2 ;;
esac

scripts/setup.sh web
tree=build-web/cmake

# Emscripten keeps its system libraries in a cache. Debian ships them built,
# in a folder only root may write to (and Emscripten locks its cache by
# writing a file there), so the build uses a cache of its own that points at
# Debian's libraries: any user can build, and nothing is ever downloaded.
debian_cache=/usr/share/emscripten/cache
export EM_CACHE=$PWD/$tree/emscripten-cache
mkdir -p "$EM_CACHE"
ln -sfn "$debian_cache/sysroot" "$EM_CACHE/sysroot"
cp -f "$debian_cache/sysroot_install.stamp" "$EM_CACHE/"
# Emscripten's JavaScript optimiser needs Debian's node modules (acorn),
# whichever node comes first on PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DVORX_WERROR=ON >/dev/null
cmake --build "$tree" -j"${JOBS:-8}"
((page_only)) && exit 0
# The room server, natively: the game, its online rules and Beast, without
# the window or the tests.
cmake -S . -B build-server -DCMAKE_BUILD_TYPE=Release -DVORX_WERROR=ON -DVORX_WITH_SDL=OFF -DVORX_TESTS=OFF \
  -DVORX_SERVER=ON >/dev/null
cmake --build build-server -j"${JOBS:-8}" --target vorx-server
((build_only)) && exit 0

echo "Ctrl+C stops the server; the rooms stay in its data folder (vorx-server --help)"
exec build-server/vorx-server --listen "${LISTEN:-127.0.0.1:8080}" --web build-web
