#!/usr/bin/env bash
# Makes the screenshot that the AppStream metadata shows: four computer tanks
# at the end of a round, as the script runner draws it, scaled three times
# with square pixels.
#   packaging/make-screenshot.sh [RUNNER [OUT.png]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runner=${1:-$root/build/vorx-script}
out=${2:-$root/packaging/screenshot.png}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Options: four tanks, no people; then start the match and the round.
"$runner" --seed 2 --keys 'o{Right}{Right}{Down}{Left}{Left}{Esc}s{Enter}' --png "$tmp/screen.png"
convert "$tmp/screen.png" -filter point -resize 300% -strip "$out"
