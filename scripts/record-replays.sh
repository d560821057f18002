#!/usr/bin/env bash
# Writes again what each recorded match in tests/replays/ is expected to end
# on: NAME.state.json (the runner's state) and NAME.screen.sha256 (the
# SHA-256 of the final screen's 64,000 palette indices). Run it only for a
# deliberate change of the game's behaviour, and name that change in the
# commit that carries the new files; the suite compares against them on
# every build. Usage: scripts/record-replays.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
runner="${1:-build}/vorx-script"
[ -x "$runner" ] || { echo "record-replays: no $runner (build first)" >&2; exit 2; }
shopt -s nullglob
replays=(tests/replays/*.replay)
[ ${#replays[@]} -gt 0 ] || { echo "record-replays: no replays in tests/replays" >&2; exit 2; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for replay in "${replays[@]}"; do
  base="${replay%.replay}"
  status=0
  "$runner" --replay "$replay" --state "$base.state.json" --screen "$scratch/screen.pgm" || status=$?
  # 0: the program ended or waited for a key; anything else is a fault.
  [ "$status" -eq 0 ] || { echo "record-replays: $replay: the runner exited with $status" >&2; exit 1; }
  tail -c 64000 "$scratch/screen.pgm" | sha256sum | cut -d' ' -f1 > "$base.screen.sha256"
  echo "$replay: $(grep -o '"ended": "[a-z-]*"' "$base.state.json")"
done
