#!/usr/bin/env bash
# Runs vorx-soak in several processes side by side, each on its own range of
# seeds (one run of the program each, with one to three matches), and adds
# up their figures. Every failure and budget stop is printed
# with the vorx-script line that replays it; the keys files go to OUT.
#
#   scripts/soak.sh [--build DIR] [--processes P] [--runs N] [--first-seed S]
#                   [--seconds T] [--budget UNITS] [--out OUT]
#
# --runs is the total over all processes; --seconds stops each process
# from starting new matches after T seconds (0: no limit).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan processes=4 runs=10000 first=1 seconds=0 budget=2000000 out=
while (($#)); do
  case $1 in
    --build) build=$2 ;;
    --processes) processes=$2 ;;
    --runs) runs=$2 ;;
    --first-seed) first=$2 ;;
    --seconds) seconds=$2 ;;
    --budget) budget=$2 ;;
    --out) out=$2 ;;
    *) echo "usage: scripts/soak.sh [--build DIR] [--processes P] [--runs N] [--first-seed S] [--seconds T] [--budget UNITS] [--out OUT]" >&2; exit 2 ;;
  esac
  shift 2
done
out=${out:-$build/soak}
mkdir -p "$out"

per=$(((runs + processes - 1) / processes))
pids=()
for ((p = 0; p < processes; ++p)); do
  "$build/vorx-soak" --runs "$per" --first-seed $((first + p * per)) --seconds "$seconds" \
    --budget "$budget" --out "$out" >"$out/process-$p.log" 2>"$out/process-$p.err" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for ((p = 0; p < processes; ++p)); do
  grep -v '^soak: ' "$out/process-$p.log" || true
  grep -v '^vorx-soak: [0-9]* runs' "$out/process-$p.err" >&2 || true
done
grep -h '^soak: ' "$out"/process-*.log | awk '
  { for (i = 2; i < NF; i += 2) if ($i != "seeds") sum[$i] += $(i + 1); n++ }
  END {
    printf "soak: %d processes: runs %d, matches %d (abandoned %d), rounds %d, turns %d, shots %d, keys %d, ",
      n, sum["runs"], sum["matches"], sum["abandoned"], sum["rounds"], sum["turns"], sum["shots"], sum["keys"]
    printf "failures %d, budget stops %d, replay mismatches %d, game time %.0f s, CPU %.1f s\n",
      sum["failures"], sum["budget-stops"], sum["replay-mismatches"], sum["game-seconds"], sum["cpu-seconds"]
  }'
exit $status
