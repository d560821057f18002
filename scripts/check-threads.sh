#!/usr/bin/env bash
# The server's threads under ThreadSanitizer: the relays, the rooms and the
# shared store, with real nodes (built the same way) and redis-server,
# halting on the first report. A tree of its own (build-tsan/), built with
# g++: Debian's clang 14 ThreadSanitizer faults in its own stack depot here.
# It takes a whole build of the tests, about 7 minutes on two cores, so it
# is run by hand after a change to the server's threads, not on every push.
#   JOBS  parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
CC=gcc CXX=g++ cmake -S . -B build-tsan -DVORX_TSAN=ON -DVORX_WITH_SDL=OFF -DVORX_WERROR=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target vorx_tests vorx-server
TSAN_OPTIONS=halt_on_error=1 build-tsan/vorx_tests \
  --gtest_filter='NodeFaults.*:SharedStore.*:RedisRoomStore*:RoomDirectory*:RedisConnection*:Room.*:RelayTls*:ServerFaults.*'
