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
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
server=""
player=""
cleanup() {
    [[ -n $player ]] && kill "$player" 2>/dev/null || true
    [[ -n $server ]] && kill "$server" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$tmp/display")"

"$game" >/dev/null &
player=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^VORX$' | head -1)
sleep 1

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

xdotool windowfocus --sync "$window"
xdotool key q
for _ in $(seq 100); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
set +e
wait "$player"
status=$?
set -e
player=""
echo "exit status after q: $status"
[[ $status -eq 0 ]]
