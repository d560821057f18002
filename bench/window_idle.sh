#!/usr/bin/env bash
# Idle CPU and memory of the real game: the title waits for a key, in a
# window on a virtual X server, for SECONDS (default 10). Prints the CPU
# time the game used meanwhile in % of one core, how often it woke up, its
# threads and its resident memory (now and at most). Then "q" ends the
# game, which must exit with status 0.
#
#   bench/window_idle.sh [path/to/vorx] [SECONDS]
set -euo pipefail
game=${1:-build/vorx}
seconds=${2:-10}
source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
start_game 1280x1024x24

# CPU time of all the game's threads in nanoseconds (the first field of each
# thread's schedstat), and their wake-ups (context switches).
cpu_ns() { cat /proc/"$player"/task/*/schedstat | awk '{t += $1} END {printf "%.0f", t}'; }
wakeups() { cat /proc/"$player"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
threads() { ls /proc/"$player"/task | wc -l; }
t0=$(cpu_ns)
w0=$(wakeups)
sleep "$seconds"
t1=$(cpu_ns)
w1=$(wakeups)

awk -v d=$((t1 - t0)) -v s="$seconds" -v w=$((w1 - w0)) -v n="$(threads)" 'BEGIN {
    printf "title waiting %d s: CPU %.4f%% of one core (%.3f ms in all), %.1f wake-ups a second, %d threads\n", s, d / 1e9 / s * 100, d / 1e6, w / s, n
}'
awk '/^VmRSS/ {rss = $2} /^VmHWM/ {peak = $2} END {printf "resident memory at the title: %.1f MB (at most %.1f MB)\n", rss / 1024, peak / 1024}' /proc/"$player"/status

quit_game
