#!/usr/bin/env bash
# Installs the Debian packages that VORX needs, and only those that are
# missing, so it is quick when everything is already there. Each command of
# the README installs only its own group:
#
#   scripts/setup.sh play    build the game and play it in a window (scripts/play.sh)
#   scripts/setup.sh web     build the page and serve it (scripts/web.sh)
#   scripts/setup.sh test    everything: the tests build both and run them (scripts/test.sh)
#
# Without a group it sets up everything, as `test` does.
set -euo pipefail

# The game, its script runner and the window, built with g++; they join
# online rooms over Boost.Beast (headers only) and OpenSSL for wss://, and
# read the addresses they are given (room links) with Boost.URL.
play=(build-essential cmake pkg-config libsdl2-dev libx11-dev nlohmann-json3-dev libpng-dev
  libboost1.81-dev libboost-url1.81-dev libssl-dev)
# The online game's server: Boost.Beast over Boost.Asio, each room on a
# Boost.Context fiber, Redis (with Sentinel, which promotes a replica when
# the primary dies) and its C client, OpenSSL for its TLS and
# secrets, Boost.URL for the addresses it is given (the page's build reads
# its room links with it, headers only, too).
online=(libboost1.81-dev libboost-context1.81-dev libboost-url1.81-dev redis-server redis-sentinel libhiredis-dev libssl-dev)
# The page: Debian's own Emscripten (with the node modules its optimiser
# needs), make for the build it drives; the room server that serves it,
# built with g++ (the game's build looks for libpng too).
web=(build-essential cmake make pkg-config emscripten node-acorn nlohmann-json3-dev libpng-dev python3 "${online[@]}")
# The test suite on top of both: GoogleTest and Google Benchmark, OpenSSL for
# the digests, clang for the fuzz targets, a virtual display for the window's
# tests, the packaging checkers, and Chromium with its driver for the page's
# test. chromium-sandbox is Chromium's setuid sandbox, which a user who may
# not make user namespaces (in a container or a chroot) needs. prometheus
# brings promtool, which checks the server's /metrics page. The long-line
# lab (bench/long_line_lab.sh) delays its links with vde's wirefilter and
# drops packets with nftables.
test=("${play[@]}" "${web[@]}"
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  xvfb xdotool x11-utils imagemagick file time
  lintian appstream man-db systemd prometheus
  chromium chromium-driver chromium-sandbox python3-selenium
  vde-switch vde-wirefilter nftables iproute2)

usage="usage: scripts/setup.sh [play|web|test]..."
(($#)) || set -- test
packages=()
for group in "$@"; do
  case $group in
    play) packages+=("${play[@]}") ;;
    web) packages+=("${web[@]}") ;;
    test) packages+=("${test[@]}") ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
((${#missing[@]})) || exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "scripts/setup.sh: ${missing[*]} must be installed, which needs root: run scripts/setup.sh $* as root (or install sudo)" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
# sudo drops the environment, so the setting goes through env.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
  install -y -q --no-install-recommends "${missing[@]}"
