#!/usr/bin/env bash
# Memory of the real game as its window changes size: at the title, after
# three round trips to fullscreen and back, and after two rounds of six
# resizes to odd sizes, in a window on a virtual X server. Prints resident
# memory (now and at most) and threads at each point; memory that keeps
# growing with sizes is the renderer's, as the game's own is the same at
# every size. Then "q" ends the game, which must exit with status 0.
#
#   bench/window_resizes.sh [path/to/vorx]
set -euo pipefail
game=${1:-build/vorx}
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
start_game 1920x1080x24

memory() {
    awk -v what="$1" '/^VmRSS/ {rss = $2} /^VmHWM/ {peak = $2} /^Threads/ {n = $2}
        END {printf "%-34s resident %6.1f MB (at most %6.1f MB), %d threads\n", what ":", rss / 1024, peak / 1024, n}' \
        /proc/"$player"/status
}
memory "the title"
xdotool windowfocus --sync "$window"
for _ in 1 2 3; do
    xdotool key F11
    sleep 0.7
    xdotool key F11
    sleep 0.7
done
memory "after 3 times fullscreen and back"
for round in 1 2; do
    for size in "641 479" "1001 333" "777 777" "1279 1001" "500 400" "960 720"; do
        xdotool windowsize "$window" $size
        sleep 0.5
    done
    memory "after $((round * 6)) resizes"
done

quit_game
