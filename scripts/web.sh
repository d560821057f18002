#!/usr/bin/env bash
# Builds VORX for the browser into build-web/ (index.html, vorx.js and
# vorx.wasm) and serves it on http://127.0.0.1:8080/.
#   scripts/web.sh            install what is missing, build, serve
#   scripts/web.sh --build    install what is missing, build only
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
case ${1:-} in
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--build]" >&2; exit 2 ;;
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
((build_only)) && exit 0

echo "VORX is at http://127.0.0.1:8080/ (Ctrl+C stops it)"
exec python3 -m http.server 8080 --bind 127.0.0.1 --directory build-web
