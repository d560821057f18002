#!/usr/bin/env bash
# What the equivalence checks cost, native and in the page's build under
# node: wall and CPU time of every case of the cases file (with 1 and 2
# jobs, as on a CI machine of two cores) and of the walk through every
# launch speed, each run REPEAT times (default 3), the median shown. The
# checks must also pass: a run that does not prints its output and stops.
#
#   bench/equivalence_figures.sh [build] [build-web/cmake] [REPEAT]
set -euo pipefail
native=${1:-build}/vorx-equivalence
node_program=${2:-build-web/cmake}/vorx-equivalence.js
repeat=${3:-3}
cases=$(dirname "${BASH_SOURCE[0]}")/../tests/equivalence/cases.txt.gz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "WALL CPU" in seconds for one run of the command.
measure() {
  if ! /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/out" 2>&1; then
    cat "$work/out" >&2
    echo "failed: $*" >&2
    exit 1
  fi
  awk '{printf "%.2f %.2f\n", $1, $2 + $3}' "$work/time"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

figure() {
  local name=$1
  shift
  for ((i = 0; i < repeat; ++i)); do measure "$@"; done >"$work/runs"
  printf "%-40s wall %6.2f s  CPU %6.2f s  (medians of %d)\n" "$name" \
    "$(cut -d' ' -f1 "$work/runs" | median)" "$(cut -d' ' -f2 "$work/runs" | median)" "$repeat"
}

figure "native, 1200 cases, 1 job" "$native" check "$cases" --jobs 1
figure "native, 1200 cases, 2 jobs" "$native" check "$cases" --jobs 2
figure "page's build (node), 1200 cases, 1 job" node "$node_program" check "$cases" --jobs 1
figure "page's build (node), 1200 cases, 2 jobs" node "$node_program" check "$cases" --jobs 2
figure "native, every launch speed" "$native" launch-speeds
figure "page's build (node), every launch speed" node "$node_program" launch-speeds
